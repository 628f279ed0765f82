/*
 * Lists the panes that text can be sent to and labels them for display. collectSendTargets walks
 * each tab's session ids in tree order and numbers tabs and panes from 1. It puts the active tab's
 * panes before all others and keeps their relative order.
 */
#include "models/send_target.h"

#include "models/pane_node.h"

namespace pylon {

QString SendTarget::label() const {
  QString pane = title;
  // A pane count of 0 or 1 shows no position, so a lone "zsh" stays "zsh".
  if (paneCount >= 2) pane += QStringLiteral("  (%1/%2)").arg(paneNumber).arg(paneCount);
  if (inActiveTab) return pane;
  QString prefix = QStringLiteral("#%1").arg(tabNumber);
  if (!tabGoal.isEmpty()) prefix += QString::fromUtf8(" \u00B7 ") + tabGoal;
  return prefix + QString::fromUtf8(" \u2014 ") + pane;
}

QList<SendTarget> collectSendTargets(const QList<TabItem>& tabs, int activeTab, const QString& source,
                                     const std::function<std::optional<QString>(const QString& id)>& titleOf) {
  QList<SendTarget> shown, others;
  for (int t = 0; t < tabs.size(); ++t) {
    const QStringList ids = PaneTree::collectSessionIds(tabs[t].root);
    for (int p = 0; p < ids.size(); ++p) {
      if (ids[p] == source) continue;
      const std::optional<QString> title = titleOf(ids[p]);
      // Panes that titleOf does not know are dropped, but paneNumber and paneCount still count
      // them, as they come from the full id list.
      if (!title) continue;
      SendTarget target{ids[p], *title, t + 1, tabs[t].goal, t == activeTab, p + 1, int(ids.size())};
      (target.inActiveTab ? shown : others) << target;
    }
  }
  return shown + others;
}

}  // namespace pylon
