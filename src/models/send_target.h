#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/tab_item.h"

namespace pylon {

// One pane that text can be sent to, built fresh for each send.
struct SendTarget {
  QString sessionId;
  QString title;       // the session's current title
  int tabNumber = 0;   // counted from 1
  QString tabGoal;     // as stored
  bool inActiveTab = false;
  int paneNumber = 0;  // position among the tab's panes in tree order, from 1
  int paneCount = 0;

  // "zsh" alone, "zsh  (2/3)" among several panes; in another tab prefixed by "#3 — " or,
  // with a goal, "#3 · deploy — ".
  QString label() const;
};

// Every pane but the source, the shown tab's first, then the other tabs' in tab order; ids
// that name no session (any more) are skipped. titleOf gives a session's title, or none when
// it does not exist.
QList<SendTarget> collectSendTargets(const QList<TabItem>& tabs, int activeTab, const QString& source,
                                     const std::function<std::optional<QString>(const QString& id)>& titleOf);

}  // namespace pylon
