/*
 * Holds the window's tabs as a list of pane trees plus the index of the shown tab, and turns each
 * tab or pane command into an edit of that list. Sessions are started, ended and focused only
 * through the PaneSessions interface; the trees keep just their ids. Successful commands emit
 * changed(), a pane due for the keyboard is announced with focusRequested(), and several commands
 * that find nothing to do emit notice() instead. Before another tab is shown, the shown tab
 * remembers its focused pane, so returning to it restores that pane.
 */
#include "models/workspace_model.h"

#include "util/clock.h"
#include "util/utils.h"

namespace pylon {

// Only a reference is kept, so the sessions object must outlive the model.
WorkspaceModel::WorkspaceModel(PaneSessions& sessions, QObject* parent) : QObject(parent), m_sessions(sessions) {}

// ---- Reading ----------------------------------------------------------------------------------

const TabItem* WorkspaceModel::activeTab() const { return validIndex(m_active) ? &m_tabs[m_active] : nullptr; }

QString WorkspaceModel::activeTabId() const { return validIndex(m_active) ? m_tabs[m_active].id : QString(); }

// A linear search through every tab's tree; -1 when no tab holds the session.
int WorkspaceModel::tabIndexForSession(const QString& session) const {
  for (int i = 0; i < m_tabs.size(); ++i) {
    if (PaneTree::containsSession(m_tabs[i].root, session)) return i;
  }
  return -1;
}

int WorkspaceModel::indexOfTabId(const QString& id) const {
  for (int i = 0; i < m_tabs.size(); ++i) {
    if (m_tabs[i].id == id) return i;
  }
  return -1;
}

QStringList WorkspaceModel::sessionsOf(int index) const {
  return validIndex(index) ? PaneTree::collectSessionIds(m_tabs[index].root) : QStringList();
}

TabItem* WorkspaceModel::tabWithId(const QString& tabId) {
  const int index = indexOfTabId(tabId);
  return index >= 0 ? &m_tabs[index] : nullptr;
}

QString WorkspaceModel::newTabId() const {
  // Hashes the current microsecond time with the tab count. Two tabs made in a row within one
  // microsecond still hash different inputs, because the first is appended before the second id is
  // made.
  return Utils::generateHash(QStringLiteral("tab_%1_%2").arg(Clock::nowMicros()).arg(m_tabs.size()));
}

TabItem WorkspaceModel::makeTab(const QString& sessionId) const {
  TabItem tab;
  tab.id = newTabId();
  tab.root = makeLeaf(sessionId);
  return tab;
}

void WorkspaceModel::setTabs(QList<TabItem> tabs, int active) {
  m_tabs = std::move(tabs);
  // For example, 3 tabs and active 7 give 2. An empty list gives 0, which validIndex rejects, so
  // focusActiveTab then does nothing.
  m_active = m_tabs.isEmpty() ? 0 : std::clamp(active, 0, int(m_tabs.size()) - 1);
  focusActiveTab();
  Q_EMIT changed();
}

// ---- Focus ------------------------------------------------------------------------------------

// The shown tab remembers its focused pane before another tab is shown.
void WorkspaceModel::rememberFocusedPane() {
  const QString active = m_sessions.activeId();
  // Only a session inside the shown tab is recorded, so an active id from elsewhere never
  // overwrites this tab's memory.
  if (!active.isEmpty() && validIndex(m_active) && PaneTree::containsSession(m_tabs[m_active].root, active)) {
    m_tabs[m_active].focusedSessionId = active;
  }
}

QString WorkspaceModel::focusTargetOfActiveTab() const {
  const TabItem* tab = activeTab();
  if (!tab) return {};
  const QStringList ids = PaneTree::collectSessionIds(tab->root);
  if (ids.isEmpty()) return {};
  // A remembered pane that has since closed falls back to the first leaf of the tree.
  return ids.contains(tab->focusedSessionId) ? tab->focusedSessionId : ids.first();
}

void WorkspaceModel::focusActiveTab() {
  const QString target = focusTargetOfActiveTab();
  // A target whose session no longer exists is neither activated nor announced.
  if (target.isEmpty() || !m_sessions.exists(target)) return;
  m_sessions.setActive(target);
  Q_EMIT focusRequested(target);
}

// ---- Tabs -------------------------------------------------------------------------------------

QString WorkspaceModel::newTab(const SessionSpec& spec) {
  // This must run before m_active moves, or the old tab would not keep its focused pane.
  rememberFocusedPane();
  const QString session = m_sessions.create(spec);
  m_sessions.setActive(session);
  m_tabs << makeTab(session);
  m_active = int(m_tabs.size()) - 1;
  Q_EMIT changed();
  Q_EMIT focusRequested(session);
  return session;
}

QString WorkspaceModel::newTabBeside() {
  SessionSpec spec;
  const QString active = m_sessions.activeId();
  // An active id with no running session leaves cwd empty, so the new session starts in the home
  // directory.
  if (!active.isEmpty() && m_sessions.exists(active)) spec.cwd = m_sessions.directoryOf(active);
  return newTab(spec);
}

void WorkspaceModel::selectTab(int index) {
  if (!validIndex(index)) return;
  rememberFocusedPane();
  m_active = index;
  focusActiveTab();
  Q_EMIT changed();
}

// For example, n=1 selects index 0 and n=9 the last tab. An n of 0, or one past the tab count,
// gives an invalid index that selectTab ignores.
void WorkspaceModel::selectTabByNumber(int n) { selectTab(n == 9 ? int(m_tabs.size()) - 1 : n - 1); }

void WorkspaceModel::closeTab(int index) {
  if (!validIndex(index)) return;
  // The sessions end first, while the tab's tree still lists them.
  for (const QString& id : PaneTree::collectSessionIds(m_tabs[index].root)) m_sessions.close(id);
  if (m_tabs.size() > 1) {
    m_tabs.removeAt(index);
    // Only an index past the new end is pulled back. For example, closing shown index 2 of 3 makes
    // index 1 shown.
    if (m_active >= m_tabs.size()) m_active = int(m_tabs.size()) - 1;
    Q_EMIT changed();
    // changed() goes out before focusRequested(), so the widgets follow the change before a pane
    // is asked to take the keyboard.
    focusActiveTab();
    return;
  }
  // The last tab never stays: the model empties and lastTabClosed() tells the window to close.
  m_tabs.clear();
  m_active = 0;
  Q_EMIT lastTabClosed();
}

// Pinned tabs first, each group in its order; the shown tab stays shown wherever it lands.
void WorkspaceModel::sortPinnedFirstKeepingActive() {
  const QString activeId = activeTabId();
  m_tabs = TabOrdering::pinnedFirst(m_tabs);
  // The max with 0 covers the empty list, where activeTabId is empty and indexOfTabId returns -1.
  m_active = std::max(0, indexOfTabId(activeId));
}

void WorkspaceModel::reorder(int oldIndex, int newIndex) {
  if (!validIndex(oldIndex)) return;
  // For example, dragging index 1 of [A,B,C,D] to drop position 4, after D, becomes index 3 once B
  // is taken out, giving [A,C,D,B].
  if (newIndex > oldIndex) --newIndex;  // positions were counted with the dragged tab still in place
  if (!validIndex(newIndex) || newIndex == oldIndex) return;
  const QString activeId = activeTabId();
  m_tabs.move(oldIndex, newIndex);
  m_active = std::max(0, indexOfTabId(activeId));
  // A drag across the pinned boundary is undone here, because the sort puts pinned tabs first
  // again.
  sortPinnedFirstKeepingActive();
  Q_EMIT changed();
}

// The stable pinned-first order moves a newly pinned tab to the end of the pinned group and an
// unpinned one to the front of the others.
void WorkspaceModel::togglePin(int index) {
  if (!validIndex(index)) return;
  m_tabs[index].pinned = !m_tabs[index].pinned;
  sortPinnedFirstKeepingActive();
  Q_EMIT changed();
}

void WorkspaceModel::resetStyle(int index) {
  if (!validIndex(index)) return;
  // Only the two colours are cleared; the title, icon and goal stay.
  m_tabs[index].textColor.clear();
  m_tabs[index].tabColor.clear();
  Q_EMIT changed();
}

bool WorkspaceModel::editTab(const QString& tabId, const std::function<void(TabItem&)>& edit) {
  TabItem* tab = tabWithId(tabId);
  if (!tab) return false;
  // changed() is emitted even when the edit leaves the tab as it was.
  edit(*tab);
  Q_EMIT changed();
  return true;
}

bool WorkspaceModel::setTitle(const QString& tabId, const QString& title) {
  return editTab(tabId, [&](TabItem& tab) { tab.title = title; });
}

bool WorkspaceModel::setGoal(const QString& tabId, const QString& goal) {
  return editTab(tabId, [&](TabItem& tab) { tab.goal = goal; });
}

bool WorkspaceModel::setIcon(const QString& tabId, const QString& iconName) {
  return editTab(tabId, [&](TabItem& tab) { tab.iconName = iconName; });
}

bool WorkspaceModel::setColor(const QString& tabId, QString TabDecoration::*field, const QString& color) {
  // The member pointer selects which QString of TabDecoration is set, so one method serves both
  // the text colour and the tab colour.
  return editTab(tabId, [&](TabItem& tab) { tab.*field = color; });
}

// Only the saved place changes; the badge is already where the user dropped it.
void WorkspaceModel::setGoalBadgePlace(double right, double top) {
  // Applies to the shown tab only; with no tabs it does nothing.
  if (!validIndex(m_active)) return;
  m_tabs[m_active].goalBadgeRight = right;
  m_tabs[m_active].goalBadgeTop = top;
  Q_EMIT changed();
}

// ---- Panes ------------------------------------------------------------------------------------

void WorkspaceModel::closePane(const QString& session) {
  const int index = tabIndexForSession(session);
  if (index < 0) return;
  TabItem& tab = m_tabs[index];
  if (PaneTree::countLeaves(tab.root) > 1) {
    // closeLeaf gives the tree without the pane. A null result leaves both the tab and the session
    // untouched.
    if (PaneNodePtr root = PaneTree::closeLeaf(tab.root, session)) {
      tab.root = root;
      // The session ends only once the tree no longer holds it.
      m_sessions.close(session);
      Q_EMIT changed();
    }
    return;
  }
  // A pinned tab keeps its last pane while its program runs. A missing or exited session closes
  // the tab anyway.
  if (!tab.pinned || !m_sessions.exists(session) || m_sessions.exited(session)) {
    closeTab(index);
  } else {
    Q_EMIT notice(QStringLiteral("app.tab.unpin_to_close"));
  }
}

QString WorkspaceModel::split(const QString& session, SplitAxis axis) {
  const int index = tabIndexForSession(session);
  if (index < 0) return {};
  SessionSpec spec;
  // The new pane takes the split pane's directory while that session exists; otherwise it starts
  // in the home directory.
  if (m_sessions.exists(session)) spec.cwd = m_sessions.directoryOf(session);
  const QString created = m_sessions.create(spec);
  m_sessions.setActive(created);
  m_tabs[index].root = PaneTree::splitLeaf(m_tabs[index].root, session, created, axis);
  Q_EMIT changed();
  Q_EMIT focusRequested(created);
  return created;
}

bool WorkspaceModel::canMovePane(const QString& session, PaneDirection direction) const {
  const TabItem* tab = activeTab();
  // Only panes of the shown tab can move; with no tabs the answer is false.
  return tab && PaneTree::hasNeighbor(tab->root, session, direction);
}

void WorkspaceModel::movePane(const QString& session, PaneDirection direction) {
  if (!validIndex(m_active)) return;
  TabItem& tab = m_tabs[m_active];
  const PaneNodePtr moved = PaneTree::movePane(tab.root, session, direction);
  // An unchanged root means nothing moved. The notice says why, and changed() is not sent.
  if (moved == tab.root) return Q_EMIT notice(QStringLiteral("app.terminal.move_pane_none"));
  tab.root = moved;
  Q_EMIT changed();
}

void WorkspaceModel::flipSplit(const QString& session) {
  if (!validIndex(m_active)) return;
  TabItem& tab = m_tabs[m_active];
  const PaneNodePtr flipped = PaneTree::flipSplitAxis(tab.root, session);
  // An unchanged root means there was no split to flip around this pane.
  if (flipped == tab.root) return Q_EMIT notice(QStringLiteral("app.terminal.flip_split_none"));
  tab.root = flipped;
  Q_EMIT changed();
}

void WorkspaceModel::evenOut() {
  if (!validIndex(m_active)) return;
  TabItem& tab = m_tabs[m_active];
  // A single pane has nothing to even out, so the notice goes out instead.
  if (PaneTree::countLeaves(tab.root) < 2) return Q_EMIT notice(QStringLiteral("app.terminal.even_panes_none"));
  PaneTree::applyEvenRatios(tab.root);
  Q_EMIT changed();
}

void WorkspaceModel::movePaneToNewTab() {
  const QString active = m_sessions.activeId();
  const int index = tabIndexForSession(active);
  // A lone pane already fills its own tab, so nothing happens, and no notice is sent either.
  if (index < 0 || PaneTree::countLeaves(m_tabs[index].root) < 2) return;
  // The session is not closed: its leaf leaves the old tree, and the same session becomes the new
  // tab's only pane.
  const PaneNodePtr root = PaneTree::closeLeaf(m_tabs[index].root, active);
  if (!root) return;
  m_tabs[index].root = root;
  m_tabs << makeTab(active);
  // The new tab becomes the shown one. No focusRequested is sent, because the active session stays
  // the same.
  m_active = int(m_tabs.size()) - 1;
  Q_EMIT changed();
}

}  // namespace pylon
