/*
 * Builds tab names from the tab's own fields and from the titles SessionManager reports for the
 * sessions in its pane tree, in the order PaneTree::collectSessionIds gives.
 */
#include "ui/tab_label_util.h"

#include "localization/app_localizations.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"

namespace pylon::TabLabelUtil {

QString displayLabel(const TabItem& tab, const SessionManager& sessions) {
  if (!tab.title.isEmpty()) return tab.title;
  const QStringList ids = PaneTree::collectSessionIds(tab.root);
  if (!ids.isEmpty()) {
    // If the first pane's session is missing or untitled, this falls straight to the translated
    // default; later panes are not tried.
    if (const TerminalSession* first = sessions.getSession(ids.first()); first && !first->title().isEmpty()) {
      return first->title();
    }
  }
  return AppLocalizations::translate(QStringLiteral("app.terminal.title"));
}

QStringList paneTitles(const TabItem& tab, const SessionManager& sessions) {
  QStringList titles;
  for (const QString& id : PaneTree::collectSessionIds(tab.root)) {
    const TerminalSession* session = sessions.getSession(id);
    if (!session) continue;
    const QString title = session->title().trimmed();
    // Duplicates are matched exactly after trimming, so titles that differ only in case both
    // appear.
    if (!title.isEmpty() && !titles.contains(title)) titles << title;
  }
  return titles;
}

QString jumpLabel(const TabItem& tab, int number, const SessionManager& sessions) {
  QStringList parts{QStringLiteral("#%1").arg(number)};
  if (const QString title = tab.title.trimmed(); !title.isEmpty()) parts << title;
  if (const QString goal = tab.goal.trimmed(); !goal.isEmpty()) parts << goal;
  if (const QStringList panes = paneTitles(tab, sessions); !panes.isEmpty()) parts << panes.join(QStringLiteral(", "));
  // Parts are joined by a middle dot with a space on each side; a tab with nothing but its number
  // gives just "#3".
  return parts.join(QStringLiteral(" \u00B7 "));
}

}  // namespace pylon::TabLabelUtil
