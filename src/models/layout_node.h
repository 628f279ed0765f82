#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "models/pane_appearance.h"
#include "util/json.h"

namespace pylon {

struct LayoutNode;
using LayoutNodePtr = std::shared_ptr<const LayoutNode>;

// The saved form of a tab's pane tree, part of the workspace section of the configuration.
struct LayoutNode {
  virtual ~LayoutNode() = default;
  virtual Json toMap() const = 0;
  // "split" gives a split; anything else, a missing type included, reads as a leaf.
  static LayoutNodePtr fromMap(const Json& map);
};

struct LayoutLeaf final : LayoutNode {
  QString cwd;
  PaneAppearance appearance;
  QString execProgram;
  QStringList execArgs;

  Json toMap() const override;
  static std::shared_ptr<const LayoutLeaf> fromMap(const Json& map);
};

struct LayoutSplit final : LayoutNode {
  QString axis = QStringLiteral("vertical");
  double ratio = 0.5;
  LayoutNodePtr first;
  LayoutNodePtr second;

  Json toMap() const override;
  static std::shared_ptr<const LayoutSplit> fromMap(const Json& map);
};

}  // namespace pylon
