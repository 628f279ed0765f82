// The window's tabs without widgets: the ordered tabs, each a tree of split panes, the shown
// tab, the focused pane of each tab, and every command that changes them.
//
//   WorkspaceModel model(sessions);        // PaneSessions: the running sessions (or a fake)
//   connect(&model, &WorkspaceModel::changed, ...);   // redraw, retitle, save
//   model.newTab({});
//   model.split(model.activeSessionId(), SplitAxis::vertical);
//
// Commands that find nothing to do report why through notice() (a message key) and change
// nothing. The window draws the model and forwards input to it; tests drive it with a fake
// session host and no widgets.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "models/pane_node.h"
#include "models/session_spec.h"
#include "models/tab_item.h"

namespace pylon {

// What the tabs need of the running sessions.
class PaneSessions {
 public:
  virtual ~PaneSessions() = default;
  // Starts a session (its directory, program and appearance as given) and returns its id.
  virtual QString create(const SessionSpec& spec) = 0;
  // Ends a session and forgets it.
  virtual void close(const QString& id) = 0;
  virtual bool exists(const QString& id) const = 0;
  // Whether the session's program has ended (an ended pane closes even when pinned).
  virtual bool exited(const QString& id) const = 0;
  // The directory a new pane beside this session starts in ("" when unknown).
  virtual QString directoryOf(const QString& id) = 0;
  // The session that has the keyboard, across all tabs ("" for none).
  virtual QString activeId() const = 0;
  virtual void setActive(const QString& id) = 0;
};

class WorkspaceModel : public QObject {
  Q_OBJECT

 public:
  explicit WorkspaceModel(PaneSessions& sessions, QObject* parent = nullptr);

  const QList<TabItem>& tabs() const { return m_tabs; }
  int activeIndex() const { return m_active; }
  const TabItem* activeTab() const;
  QString activeTabId() const;
  QString activeSessionId() const { return m_sessions.activeId(); }
  int tabIndexForSession(const QString& session) const;
  int indexOfTabId(const QString& id) const;
  QStringList sessionsOf(int index) const;

  // Replaces every tab (a restored workspace); the active index is clamped. No notice.
  void setTabs(QList<TabItem> tabs, int active);

  // Tabs.
  // A new tab whose session starts as given, shown at once; returns the session's id.
  QString newTab(const SessionSpec& spec);
  // A new tab in the directory of the pane that has the keyboard.
  QString newTabBeside();
  void selectTab(int index);
  // Number n counted from 1; 9 always means the last tab.
  void selectTabByNumber(int n);
  // Ends the tab's sessions. The last tab empties the model and emits lastTabClosed().
  void closeTab(int index);
  // From the tab strip: positions counted with the dragged tab still in place. Pinned tabs
  // stay first; the shown tab stays shown.
  void reorder(int oldIndex, int newIndex);
  void togglePin(int index);
  void resetStyle(int index);
  // Decoration edits by tab id (the tab may have moved while a dialog was open); false when
  // the tab is gone.
  bool setTitle(const QString& tabId, const QString& title);
  bool setGoal(const QString& tabId, const QString& goal);
  bool setIcon(const QString& tabId, const QString& iconName);
  bool setColor(const QString& tabId, QString TabDecoration::*field, const QString& color);
  void setGoalBadgePlace(double right, double top);

  // Panes.
  // Closes the pane: among splits it goes; alone, its tab closes unless pinned with a live
  // program ("app.tab.unpin_to_close").
  void closePane(const QString& session);
  // Splits the pane; the new pane starts in its directory and gets the keyboard. Returns the
  // new session ("" when the pane is in no tab).
  QString split(const QString& session, SplitAxis axis);
  bool canMovePane(const QString& session, PaneDirection direction) const;
  void movePane(const QString& session, PaneDirection direction);
  void flipSplit(const QString& session);
  void evenOut();
  // The pane that has the keyboard goes to a tab of its own.
  void movePaneToNewTab();

  // The pane of the shown tab that gets the keyboard: the one it had, else its first.
  QString focusTargetOfActiveTab() const;

 Q_SIGNALS:
  // The tabs or the shown tab changed: redraw, retitle, save.
  void changed();
  // A command found nothing to do; the message key says why.
  void notice(const QString& key);
  // A pane should get the keyboard once the widgets follow the change.
  void focusRequested(const QString& session);
  // The last tab closed: the window closes.
  void lastTabClosed();

 private:
  QString newTabId() const;
  TabItem makeTab(const QString& sessionId) const;
  bool validIndex(int index) const { return index >= 0 && index < m_tabs.size(); }
  TabItem* tabWithId(const QString& tabId);
  // Applies an edit to the tab with the id and announces it; false when the tab is gone.
  bool editTab(const QString& tabId, const std::function<void(TabItem&)>& edit);
  void rememberFocusedPane();
  void focusActiveTab();
  void sortPinnedFirstKeepingActive();

  PaneSessions& m_sessions;
  QList<TabItem> m_tabs;
  int m_active = 0;
};

}  // namespace pylon
