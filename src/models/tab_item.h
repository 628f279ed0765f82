#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "models/layout_node.h"
#include "models/pane_node.h"
#include "util/json.h"

namespace pylon {

// Decoration of a tab, shared by the live tab and its saved form.
struct TabDecoration {
  QString title;
  QString textColor;
  QString tabColor;
  QString iconName;
  QString goal;
  double goalBadgeRight = -1;  // -1: the default place
  double goalBadgeTop = -1;
  bool pinned = false;
  bool operator==(const TabDecoration&) const = default;
};

// One live tab of the main window.
struct TabItem : TabDecoration {
  QString id;
  PaneNodePtr root;
  QString focusedSessionId;
};

// The saved form of a tab.
struct TabState : TabDecoration {
  LayoutNodePtr layout;
  Json toMap() const;
  static TabState fromMap(const Json& map);
};

// The saved workspace: empty when it has no tabs.
struct WorkspaceState {
  qint64 activeTab = 0;
  double fontSize = 13;
  std::vector<TabState> tabs;
  Json toMap() const;
  static WorkspaceState fromMap(const Json& map);
};

namespace TabOrdering {
// Pinned tabs first, each group in its current order.
template <typename Tab>
QList<Tab> pinnedFirst(const QList<Tab>& tabs) {
  QList<Tab> pinned, others;
  for (const Tab& t : tabs) (t.pinned ? pinned : others).append(t);
  return pinned + others;
}
}  // namespace TabOrdering

}  // namespace pylon
