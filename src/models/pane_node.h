#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace pylon {

// Under vertical the children sit side by side; under horizontal they are stacked.
enum class SplitAxis { horizontal, vertical };
enum class PaneDirection { left, right, up, down };

QString splitAxisName(SplitAxis axis);

struct PaneNode;
using PaneNodePtr = std::shared_ptr<PaneNode>;

// The live tree of a tab: leaves name sessions by id; splits share their area at a ratio.
// Callers compare roots by identity: an operation that changes nothing returns the same root.
struct PaneNode {
  virtual ~PaneNode() = default;
  bool isLeaf() const;
};

struct PaneLeaf final : PaneNode {
  explicit PaneLeaf(QString id) : sessionId(std::move(id)) {}
  const QString sessionId;
};

struct PaneSplit final : PaneNode {
  PaneSplit(SplitAxis a, double r, PaneNodePtr f, PaneNodePtr s)
      : axis(a), ratio(r), first(std::move(f)), second(std::move(s)) {}
  SplitAxis axis;
  double ratio;
  PaneNodePtr first;
  PaneNodePtr second;
};

inline PaneNodePtr makeLeaf(const QString& id) { return std::make_shared<PaneLeaf>(id); }
inline const PaneLeaf* asLeaf(const PaneNodePtr& n) { return dynamic_cast<const PaneLeaf*>(n.get()); }
inline PaneSplit* asSplit(const PaneNodePtr& n) { return dynamic_cast<PaneSplit*>(n.get()); }

struct PaneBox {
  double left, top, right, bottom;
  double centerX() const { return (left + right) / 2; }
  double centerY() const { return (top + bottom) / 2; }
  bool operator==(const PaneBox&) const = default;
};

// Operations on a tab's tree; none keeps state.
namespace PaneTree {
PaneNodePtr splitLeaf(const PaneNodePtr& root, const QString& target, const QString& newSession, SplitAxis axis);
// The new root, or null when the root itself was the session's leaf.
PaneNodePtr closeLeaf(const PaneNodePtr& root, const QString& session);
QStringList collectSessionIds(const PaneNodePtr& root);
int countLeaves(const PaneNodePtr& root);
void applyEvenRatios(const PaneNodePtr& node);
// Each pane's box in the unit square, depth first.
std::vector<std::pair<QString, PaneBox>> collectLeafBoxes(const PaneNodePtr& root);
std::optional<QString> findNeighborId(const PaneNodePtr& root, const QString& session, PaneDirection direction);
bool hasNeighbor(const PaneNodePtr& root, const QString& session, PaneDirection direction);
PaneNodePtr movePane(const PaneNodePtr& root, const QString& session, PaneDirection direction);
PaneNodePtr flipSplitAxis(const PaneNodePtr& root, const QString& session);
bool containsSession(const PaneNodePtr& root, const QString& session);
}  // namespace PaneTree

}  // namespace pylon
