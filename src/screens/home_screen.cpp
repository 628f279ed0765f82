#include "screens/home_screen.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "config.h"
#include "dlg/app_color_picker_dialog.h"
#include "dlg/app_confirm_dialog.h"
#include "dlg/app_list_picker_dialog.h"
#include "dlg/app_message_dialog.h"
#include "dlg/app_rename_dialog.h"
#include "localization/app_localizations.h"
#include "models/tab_icon.h"
#include "services/config_service.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "services/workspace_service.h"
#include "util/clock.h"
#include "util/link_util.h"
#include "util/notices.h"
#include "util/runtime_settings.h"
#include "util/tab_label_util.h"
#include "util/ui_helpers.h"
#include "util/utils.h"
#include "widgets/app_menu_bar.h"
#include "widgets/split_container.h"
#include "widgets/tab_goal_badge.h"
#include "widgets/tab_strip.h"
#include "widgets/terminal_view.h"

namespace pylon {

namespace {
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
constexpr int kTitleBarHeight = 28;
}  // namespace

HomeScreen::HomeScreen(CliArgs args, ConfigService& config, SessionManager& sessions, WorkspaceService& workspace,
                       QWidget* parent)
    : QWidget(parent), m_args(std::move(args)), m_config(config), m_sessions(sessions), m_workspace(workspace) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMinimumSize(900, 600);
  m_tabStrip = new TabStrip(this);
  m_tabStrip->setFocusPolicy(Qt::NoFocus);
  connectTabStrip();
  m_stack = new QStackedWidget(this);
  m_menuBar = new AppMenuBar([this] { return buildAppMenus(); },
                             {[this] { showAbout(); }, [this] { close(); }}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(m_menuBar);
  layout->setContentsMargins(6, 2, 6, 6);
  layout->setSpacing(2);
  layout->addWidget(m_tabStrip);
  layout->addWidget(m_stack, 1);
  m_windowSaveTimer.setSingleShot(true);
  m_windowSaveTimer.setInterval(kWindowSaveDelay);
  connect(&m_windowSaveTimer, &QTimer::timeout, this, &HomeScreen::saveWindowStateNow);
  buildTabStrip();  // hidden until there are two tabs, also in the very first layout
  m_sessions.setWaitForFirstSize(std::chrono::milliseconds(250));
  reloadSettings();
}

HomeScreen::~HomeScreen() { m_windowSaveTimer.stop(); }

void HomeScreen::start() {
  if (m_config.getSectionBool(QStringLiteral("restore_session"), QStringLiteral("window"), true)) {
    if (auto restored = m_workspace.restore()) {
      m_tabs = restored->tabs;
      m_activeTabIndex = restored->activeTab;
      const QStringList ids = PaneTree::collectSessionIds(m_tabs[m_activeTabIndex].root);
      if (!ids.isEmpty()) m_sessions.setActiveSession(m_sessions.getSession(ids.first()));
      rebuild();
      fitNow();
      applyWindowTitle();
      focusPaneOfActiveTab();
      return;
    }
  }
  TerminalSession* session = m_sessions.createSession(m_args.buildFirstSessionSpec());
  m_sessions.setActiveSession(session);
  m_tabs << makeTab(session->id());
  m_activeTabIndex = 0;
  rebuild();
  fitNow();
  applyWindowTitle();
  focusPaneOfActiveTab();
}

// Lays the shown window out at once, so new terminals get their real size before the programs
// in them have read their first input (a program that starts at 80x24 and is resized while it
// sets itself up can draw for the wrong size).
void HomeScreen::fitNow() {
  if (isVisible() && layout()) layout()->activate();
}

QString HomeScreen::newTabId() const {
  return Utils::generateHash(QStringLiteral("tab_%1_%2").arg(Clock::nowMicros()).arg(m_tabs.size()));
}

TabItem HomeScreen::makeTab(const QString& sessionId) const {
  TabItem tab;
  tab.id = newTabId();
  tab.root = makeLeaf(sessionId);
  return tab;
}

int HomeScreen::tabIndexForSession(const QString& session) const {
  for (int i = 0; i < m_tabs.size(); ++i) {
    if (PaneTree::containsSession(m_tabs[i].root, session)) return i;
  }
  return -1;
}

int HomeScreen::indexOfTabId(const QString& id) const {
  for (int i = 0; i < m_tabs.size(); ++i) {
    if (m_tabs[i].id == id) return i;
  }
  return -1;
}

SplitContainer* HomeScreen::containerAt(int index) const {
  return index >= 0 && index < m_containers.size() ? m_containers[index].data() : nullptr;
}

TerminalPane* HomeScreen::paneFor(const QString& session) const {
  const int index = tabIndexForSession(session);
  SplitContainer* container = containerAt(index);
  return container ? qobject_cast<TerminalPane*>(container->paneFor(session)) : nullptr;
}

PaneCallbacks HomeScreen::paneCallbacks() {
  QPointer<HomeScreen> self(this);
  PaneCallbacks c;
  c.onSplit = [self](const QString& s, SplitAxis axis) {
    if (self) self->handleSplit(s, axis);
  };
  c.onClose = [self](const QString& s) {
    // Later: the pane that asks may be destroyed by the close itself.
    QTimer::singleShot(0, self, [self, s] {
      if (self) self->handleClose(s);
    });
  };
  c.onFlipSplit = [self](const QString& s) {
    if (self) self->flipSplitAxis(s);
  };
  c.onMovePane = [self](const QString& s, PaneDirection d) {
    if (self) self->movePane(s, d);
  };
  c.canMovePane = [self](const QString& s, PaneDirection d) { return self && self->canMovePane(s, d); };
  c.onSendSelection = [](const QString&, const QString&, bool) {};
  c.onPersist = [self] {
    if (self) self->persistWorkspace();
  };
  c.onAppRebuild = [self] {
    if (self) self->buildTabStrip();
  };
  c.isWindowKey = [](const QKeyEvent& event) { return ShortcutBindings::leftToWindow(event); };
  return c;
}

QWidget* HomeScreen::makePane(const QString& sessionId, bool inSplit) {
  return new TerminalPane(m_sessions, sessionId, m_paneConfig, paneCallbacks(), inSplit);
}

// Brings the widgets in line with the tabs: one split container per tab (kept with its tab),
// the shown one at the active index.
void HomeScreen::rebuild() {
  QList<QPointer<SplitContainer>> containers;
  for (const TabItem& tab : m_tabs) {
    SplitContainer* found = nullptr;
    for (const auto& c : m_containers) {
      if (c && c->property("tabId").toString() == tab.id) found = c;
    }
    if (!found) {
      found = new SplitContainer([this](const QString& id, bool inSplit) { return makePane(id, inSplit); });
      found->setProperty("tabId", tab.id);
      found->onPersist = [this] { persistWorkspace(); };
      m_stack->addWidget(found);
    }
    found->setRoot(tab.root);
    containers << found;
  }
  for (const auto& c : m_containers) {
    if (c && !containers.contains(c)) {
      m_stack->removeWidget(c);
      c->deleteLater();
    }
  }
  m_containers = containers;
  if (m_activeTabIndex >= 0 && m_activeTabIndex < m_containers.size()) m_stack->setCurrentWidget(m_containers[m_activeTabIndex]);
  placeGoalBadge();
  buildTabStrip();
}

// The strip's commands run after the chip's own input handling: a command may remove the chip.
void HomeScreen::connectTabStrip() {
  QPointer<HomeScreen> self(this);
  auto later = [self](std::function<void(HomeScreen*)> command) {
    QTimer::singleShot(0, self, [self, command] {
      if (self) command(self);
    });
  };
  m_tabStrip->onSelect = [later](int index) { later([index](HomeScreen* w) { w->selectTab(index); }); };
  m_tabStrip->onClose = [later](int index) { later([index](HomeScreen* w) { w->closeTab(index); }); };
  m_tabStrip->onRename = [later](int index) { later([index](HomeScreen* w) { w->renameTabFromStrip(index); }); };
  m_tabStrip->onNewTab = [later] { later([](HomeScreen* w) { w->newTab(); }); };
  m_tabStrip->onContextMenu = [later](int index, QPoint pos) {
    later([index, pos](HomeScreen* w) { w->onTabContextMenu(index, pos); });
  };
  m_tabStrip->onReorder = [later](int from, int to) { later([from, to](HomeScreen* w) { w->onReorderTabs(from, to); }); };
}

QList<TabChipData> HomeScreen::buildTabChips() const {
  QList<TabChipData> chips;
  for (const TabItem& tab : m_tabs) chips << TabChipData{tab, TabLabelUtil::displayLabel(tab, m_sessions)};
  return chips;
}

void HomeScreen::buildTabStrip() {
  m_tabStrip->setTabs(buildTabChips(), m_activeTabIndex);
  m_tabStrip->setVisible(m_tabs.size() >= 2);
}

// The shown tab's goal floats over its panes; every tab has a badge of its own, so each keeps
// its place.
void HomeScreen::placeGoalBadge() {
  const QString section = QStringLiteral("terminal");
  const double opacity = m_config.getSectionInt(QStringLiteral("goal_badge_opacity"), section, 60) / 100.0;
  const double fontSize = m_config.getSectionDouble(QStringLiteral("goal_badge_font_size"), section, 12);
  for (int i = 0; i < m_tabs.size() && i < m_containers.size(); ++i) {
    SplitContainer* container = m_containers[i];
    if (!container) continue;
    const TabItem& tab = m_tabs[i];
    auto* badge = qobject_cast<TabGoalBadge*>(container->overlay());
    if (!TabGoalBadge::shouldShow(tab.goal)) {
      if (badge) badge->setVisible(false);
      continue;
    }
    if (!badge) {
      badge = new TabGoalBadge(tab.id, container);
      QPointer<HomeScreen> self(this);
      badge->onMoved = [self](double right, double top) {
        if (self) self->onGoalBadgeMoved(right, top);
      };
      badge->onTap = [self] {
        if (self) self->editActiveTabGoal();
      };
      container->setOverlay(badge);
    }
    badge->setBackgroundOpacity(opacity);
    badge->setFontSize(fontSize);
    badge->setGoal(tab.goal.trimmed());
    badge->setSavedPosition(tab.goalBadgeRight, tab.goalBadgeTop);
    badge->setVisible(true);
    badge->raise();
  }
}

TabGoalBadge* HomeScreen::goalBadgeAt(int index) const {
  SplitContainer* container = containerAt(index);
  return container ? qobject_cast<TabGoalBadge*>(container->overlay()) : nullptr;
}

void HomeScreen::applyWindowTitle() { setWindowTitle(windowTitleText()); }

QString HomeScreen::windowTitleText() const {
  QStringList parts{QStringLiteral("pylon")};
  if (m_activeTabIndex >= 0 && m_activeTabIndex < m_tabs.size()) {
    QString part = QStringLiteral("#%1").arg(m_activeTabIndex + 1);
    const QString goal = m_tabs[m_activeTabIndex].goal.trimmed();
    if (!goal.isEmpty()) part += QString::fromUtf8(" \u00B7 ") + goal;
    parts << part;
  }
  return parts.join(QStringLiteral(" | "));
}

// Once the window is closing, the workspace stays as the user left it: the shells ended by the
// close must not close their panes and tabs in the saved state.
void HomeScreen::persistWorkspace() {
  if (m_closing) return;
  m_workspace.save(m_activeTabIndex, m_tabs, m_paneConfig.defaultFontSize);
}

void HomeScreen::applyAndPersist() {
  rebuild();
  applyWindowTitle();
  persistWorkspace();
}

void HomeScreen::reloadSettings() {
  m_showToolbar = m_config.getSectionBool(QStringLiteral("show_toolbar"), QStringLiteral("terminal"), true);
  RuntimeSettings::applyFromConfig(m_config);
  applyPaneConfig(PaneViewConfig::fromConfig(m_config));
  // The menu titles change only with the language; the entries are built whenever a menu opens.
  if (m_menuBar) m_menuBar->refreshTitles();
}

void HomeScreen::applyPaneConfig(const PaneViewConfig& config) {
  m_paneConfig = config;
  for (const auto& c : m_containers) {
    if (!c) continue;
    for (QWidget* w : c->panes()) {
      if (auto* pane = qobject_cast<TerminalPane*>(w)) pane->setConfig(m_paneConfig);
    }
  }
}

void HomeScreen::showInfo(const char* key) { Utils::showNotice(tr_(key)); }

void HomeScreen::newTab() {
  SessionSpec spec;
  if (TerminalSession* active = m_sessions.getActiveSession()) spec.cwd = active->currentDirectory();
  openSessionTab(spec);
}

void HomeScreen::openSessionTab(const SessionSpec& spec) {
  rememberFocusedPane();
  TerminalSession* session = m_sessions.createSession(spec);
  m_sessions.setActiveSession(session);
  m_tabs << makeTab(session->id());
  m_activeTabIndex = int(m_tabs.size()) - 1;
  applyAndPersist();
  m_pendingFocusSessionId = session->id();
  QTimer::singleShot(0, this, &HomeScreen::applyPendingPaneFocus);
}

// The shown tab remembers its focused pane before another tab is shown.
void HomeScreen::rememberFocusedPane() {
  TerminalSession* active = m_sessions.getActiveSession();
  if (active && m_activeTabIndex >= 0 && m_activeTabIndex < m_tabs.size() &&
      PaneTree::containsSession(m_tabs[m_activeTabIndex].root, active->id())) {
    m_tabs[m_activeTabIndex].focusedSessionId = active->id();
  }
}

void HomeScreen::selectTab(int index) {
  if (index < 0 || index >= m_tabs.size()) return;
  rememberFocusedPane();
  m_activeTabIndex = index;
  focusPaneOfActiveTab();
  applyAndPersist();
}

void HomeScreen::focusPaneOfActiveTab() {
  if (m_activeTabIndex < 0 || m_activeTabIndex >= m_tabs.size()) return;
  const TabItem& tab = m_tabs[m_activeTabIndex];
  const QStringList ids = PaneTree::collectSessionIds(tab.root);
  if (ids.isEmpty()) return;
  const QString target =
      !tab.focusedSessionId.isEmpty() && ids.contains(tab.focusedSessionId) ? tab.focusedSessionId : ids.first();
  TerminalSession* session = m_sessions.getSession(target);
  if (!session) return;
  m_sessions.setActiveSession(session);
  m_pendingFocusSessionId = target;
  QTimer::singleShot(0, this, &HomeScreen::applyPendingPaneFocus);
}

void HomeScreen::applyPendingPaneFocus() {
  const QString id = std::exchange(m_pendingFocusSessionId, {});
  if (id.isEmpty() || !m_sessions.getSession(id)) return;
  if (TerminalPane* pane = paneFor(id)) pane->focusTerminal();
}

void HomeScreen::closeTab(int index) {
  if (index < 0 || index >= m_tabs.size()) return;
  for (const QString& id : PaneTree::collectSessionIds(m_tabs[index].root)) m_sessions.closeSession(id);
  if (m_tabs.size() > 1) {
    m_tabs.removeAt(index);
    if (m_activeTabIndex >= m_tabs.size()) m_activeTabIndex = int(m_tabs.size()) - 1;
    applyAndPersist();
    focusPaneOfActiveTab();
    return;
  }
  // The last tab: the window closes; the stored workspace keeps its last saved state.
  m_tabs.clear();
  rebuild();
  close();
}

QCoro::Task<void> HomeScreen::handleClose(QString session) {
  TerminalSession* s = m_sessions.getSession(session);
  const bool confirm = s && !s->exited() &&
                       m_config.getSectionString(QStringLiteral("close_confirmation"), QStringLiteral("terminal"),
                                                 QStringLiteral("never")) == QLatin1String("always");
  if (!confirm) {
    closePaneNow(session);
    co_return;
  }
  QPointer<HomeScreen> self(this);
  AppConfirmDialog::Options options;
  options.title = tr_("app.terminal.close_confirm_title");
  options.message = tr_("app.terminal.close_confirm_message");
  options.confirmLabel = tr_("app.terminal.close_pane");
  const bool confirmed = co_await AppConfirmDialog::show(this, options);
  if (self && confirmed) self->closePaneNow(session);
}

void HomeScreen::closePaneNow(const QString& session) {
  if (m_closing) return;  // the shells end with the window; its tabs stay as they are
  const int index = tabIndexForSession(session);
  if (index < 0) return;
  TabItem& tab = m_tabs[index];
  if (PaneTree::countLeaves(tab.root) > 1) {
    if (PaneNodePtr root = PaneTree::closeLeaf(tab.root, session)) {
      tab.root = root;
      m_sessions.closeSession(session);
      applyAndPersist();
    }
    return;
  }
  TerminalSession* s = m_sessions.getSession(session);
  if (!tab.pinned || (s && s->exited()) || !s) {
    closeTab(index);
  } else {
    showInfo("app.tab.unpin_to_close");
  }
}

void HomeScreen::handleSplit(const QString& session, SplitAxis axis) {
  const int index = tabIndexForSession(session);
  if (index < 0) return;
  SessionSpec spec;
  if (TerminalSession* s = m_sessions.getSession(session)) spec.cwd = s->currentDirectory();
  TerminalSession* created = m_sessions.createSession(spec);
  m_sessions.setActiveSession(created);
  m_tabs[index].root = PaneTree::splitLeaf(m_tabs[index].root, session, created->id(), axis);
  applyAndPersist();
  m_pendingFocusSessionId = created->id();
  QTimer::singleShot(0, this, &HomeScreen::applyPendingPaneFocus);
}

bool HomeScreen::canMovePane(const QString& session, PaneDirection direction) const {
  if (m_activeTabIndex < 0 || m_activeTabIndex >= m_tabs.size()) return false;
  return PaneTree::hasNeighbor(m_tabs[m_activeTabIndex].root, session, direction);
}

void HomeScreen::movePane(const QString& session, PaneDirection direction) {
  if (m_activeTabIndex < 0 || m_activeTabIndex >= m_tabs.size()) return;
  TabItem& tab = m_tabs[m_activeTabIndex];
  const PaneNodePtr moved = PaneTree::movePane(tab.root, session, direction);
  if (moved == tab.root) return showInfo("app.terminal.move_pane_none");
  tab.root = moved;
  applyAndPersist();
}

void HomeScreen::flipSplitAxis(const QString& session) {
  if (m_activeTabIndex < 0 || m_activeTabIndex >= m_tabs.size()) return;
  TabItem& tab = m_tabs[m_activeTabIndex];
  const PaneNodePtr flipped = PaneTree::flipSplitAxis(tab.root, session);
  if (flipped == tab.root) return showInfo("app.terminal.flip_split_none");
  tab.root = flipped;
  applyAndPersist();
}

void HomeScreen::evenOutPanes() {
  if (m_activeTabIndex < 0 || m_activeTabIndex >= m_tabs.size()) return;
  TabItem& tab = m_tabs[m_activeTabIndex];
  if (PaneTree::countLeaves(tab.root) < 2) return showInfo("app.terminal.even_panes_none");
  PaneTree::applyEvenRatios(tab.root);
  applyAndPersist();
}

void HomeScreen::movePaneToNewTab() {
  TerminalSession* active = m_sessions.getActiveSession();
  if (!active) return;
  const int index = tabIndexForSession(active->id());
  if (index < 0 || PaneTree::countLeaves(m_tabs[index].root) < 2) return;
  const PaneNodePtr root = PaneTree::closeLeaf(m_tabs[index].root, active->id());
  if (!root) return;
  m_tabs[index].root = root;
  m_tabs << makeTab(active->id());
  m_activeTabIndex = int(m_tabs.size()) - 1;
  applyAndPersist();
}

void HomeScreen::menuRestartActive() {
  if (TerminalSession* s = m_sessions.getActiveSession()) {
    s->restart();
    applyAndPersist();
  }
}

void HomeScreen::menuClosePane() {
  if (TerminalSession* s = m_sessions.getActiveSession()) handleClose(s->id());
}
void HomeScreen::menuSplitVertical() {
  if (TerminalSession* s = m_sessions.getActiveSession()) handleSplit(s->id(), SplitAxis::vertical);
}
void HomeScreen::menuSplitHorizontal() {
  if (TerminalSession* s = m_sessions.getActiveSession()) handleSplit(s->id(), SplitAxis::horizontal);
}

// ---- Menus, shortcuts and their commands ------------------------------------------------------

QList<AppMenu> HomeScreen::buildAppMenus() {
  QPointer<HomeScreen> self(this);
  // Every entry runs its command only while the window lives.
  auto run = [self](void (HomeScreen::*command)()) {
    return [self, command] {
      if (self) (self.data()->*command)();
    };
  };
  const QString about = AppMenuBar::providedLabel(AppProvidedMenu::about);
  QList<AppMenuEntry> app{AppMenuAction{about, run(&HomeScreen::showAbout)}};
  if (!m_stagedUpdate.isEmpty()) app << AppMenuAction{tr_("app.update.restart_ready"), run(&HomeScreen::showNotAvailable)};
  app << AppMenuDivider{} << AppMenuAction{tr_("app.menu.settings"), run(&HomeScreen::showSettings)} << AppMenuDivider{}
      << AppMenuProvided{AppProvidedMenu::quit};

  const QList<AppMenuEntry> view{
      AppMenuAction{tr_(m_showToolbar ? "app.menu.hide_toolbar" : "app.menu.show_toolbar"), run(&HomeScreen::toggleToolbar)},
      AppMenuAction{tr_(m_paneConfig.monochrome ? "app.menu.color_full" : "app.menu.color_mono"),
                    run(&HomeScreen::toggleMonochrome)},
      AppMenuAction{tr_(m_paneConfig.focusHighlight ? "app.menu.focus_highlight_off" : "app.menu.focus_highlight_on"),
                    run(&HomeScreen::toggleFocusHighlight)},
      AppMenuDivider{},
      AppMenuAction{tr_("app.menu.zoom_in"), run(&HomeScreen::zoomIn)},
      AppMenuAction{tr_("app.menu.zoom_out"), run(&HomeScreen::zoomOut)},
      AppMenuAction{tr_("app.menu.zoom_reset"), run(&HomeScreen::zoomReset)},
      AppMenuDivider{},
      AppMenuProvided{AppProvidedMenu::toggleFullScreen},
  };
  const QList<AppMenuEntry> terminal{
      AppMenuAction{tr_("app.menu.new_tab"), run(&HomeScreen::newTab)},
      AppMenuAction{tr_("app.tab.jump_title"), [self] {
                      if (self) self->showTabJump();
                    }},
      AppMenuDivider{},
      AppMenuAction{tr_("app.terminal.split_vertical"), run(&HomeScreen::menuSplitVertical)},
      AppMenuAction{tr_("app.terminal.split_horizontal"), run(&HomeScreen::menuSplitHorizontal)},
      AppMenuAction{tr_("app.terminal.even_panes"), run(&HomeScreen::evenOutPanes)},
      AppMenuAction{tr_("app.terminal.close_pane"), run(&HomeScreen::menuClosePane)},
      AppMenuAction{tr_("app.terminal.restart"), run(&HomeScreen::menuRestartActive)},
      AppMenuDivider{},
      AppMenuAction{tr_("app.menu.move_pane_new_tab"), run(&HomeScreen::movePaneToNewTab)},
  };
  const QList<AppMenuEntry> tools{
      AppMenuAction{tr_("app.menu.tools.ssh_hosts"), run(&HomeScreen::showNotAvailable)},
      AppMenuAction{tr_("app.ssh.generate_key"), run(&HomeScreen::showNotAvailable)},
      AppMenuAction{tr_("app.ssh.copy_id_title"), run(&HomeScreen::showNotAvailable)},
      AppMenuDivider{},
      AppMenuAction{tr_("app.menu.tools.snippets"), run(&HomeScreen::showNotAvailable)},
      AppMenuAction{tr_("app.clipboard.manage"), run(&HomeScreen::showNotAvailable)},
  };
  const QList<AppMenuEntry> window{AppMenuProvided{AppProvidedMenu::minimizeWindow},
                                   AppMenuProvided{AppProvidedMenu::zoomWindow}};
  QList<AppMenuEntry> help{AppMenuAction{about, run(&HomeScreen::showAbout)},
                           AppMenuAction{tr_("app.menu.help.check_updates"), run(&HomeScreen::showNotAvailable)}};
  if (!m_stagedUpdate.isEmpty()) help << AppMenuAction{tr_("app.update.restart_ready"), run(&HomeScreen::showNotAvailable)};
  help << AppMenuAction{tr_("app.menu.visit_website"), run(&HomeScreen::visitWebsite)}
       << AppMenuAction{tr_("app.menu.help.share"), run(&HomeScreen::showNotAvailable)}
       << AppMenuAction{tr_("app.menu.help.feedback"), run(&HomeScreen::showNotAvailable)};

  return {AppMenu{QStringLiteral("pylon"), app},
          AppMenu{tr_("app.menu.view"), view},
          AppMenu{tr_("app.menu.terminal"), terminal},
          AppMenu{tr_("app.menu.tools"), tools},
          AppMenu{tr_("app.menu.window"), window},
          AppMenu{tr_("app.menu.help"), help}};
}

void HomeScreen::setStagedUpdate(const QString& version) { m_stagedUpdate = version; }

void HomeScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startInitialize(this);
}

void HomeScreen::keyPressEvent(QKeyEvent* event) {
  if (const auto action = ShortcutBindings::match(ShortcutBindings::comboOf(*event))) {
    runShortcut(*action);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void HomeScreen::runShortcut(ShortcutAction action) {
  switch (action) {
    case ShortcutAction::openFind: return openFind();
    case ShortcutAction::zoomIn: return zoomIn();
    case ShortcutAction::zoomOut: return zoomOut();
    case ShortcutAction::zoomReset: return zoomReset();
    case ShortcutAction::closePane: return menuClosePane();
    case ShortcutAction::showTabJump: showTabJump(); return;
    case ShortcutAction::newTab: return newTab();
    case ShortcutAction::goToTab9: return selectTabByNumber(9);
    case ShortcutAction::showSettings: return showSettings();
    default: {
      // goToTab1 .. goToTab8: a number beyond the last tab does nothing.
      const int n = static_cast<int>(action) - static_cast<int>(ShortcutAction::goToTab1) + 1;
      return selectTab(n - 1);
    }
  }
}

void HomeScreen::selectTabByNumber(int n) { selectTab(n == 9 ? int(m_tabs.size()) - 1 : n - 1); }

void HomeScreen::zoomIn() { zoomActiveBy(1); }
void HomeScreen::zoomOut() { zoomActiveBy(-1); }
void HomeScreen::zoomReset() { setActiveFontSize(0); }

void HomeScreen::zoomActiveBy(double delta) {
  TerminalSession* s = m_sessions.getActiveSession();
  if (!s) return applyAndPersist();
  const double current = s->appearance().fontSize > 0 ? s->appearance().fontSize : m_paneConfig.defaultFontSize;
  setActiveFontSize(std::clamp(current + delta, 6.0, 48.0));
}

// Stores the size in the active pane's appearance (0: follow the default size) and saves it
// with the workspace; without an active pane only the redraw and the save happen.
void HomeScreen::setActiveFontSize(double size) {
  if (TerminalSession* s = m_sessions.getActiveSession()) {
    PaneAppearance::Changes changes;
    changes.fontSize = size;
    s->setAppearance(s->appearance().copyWith(changes));
    if (TerminalPane* pane = paneFor(s->id())) pane->applyAppearance();
  }
  applyAndPersist();
}

void HomeScreen::toggleToolbar() {
  m_showToolbar = !m_showToolbar;
  rebuild();
  m_config.setSectionValue(QStringLiteral("show_toolbar"), QStringLiteral("terminal"), m_showToolbar);
}

void HomeScreen::toggleMonochrome() {
  PaneViewConfig config = m_paneConfig;
  config.monochrome = !config.monochrome;
  applyPaneConfig(config);
  rebuild();
  m_config.setSectionValue(QStringLiteral("color_mode"), QStringLiteral("terminal"),
                           config.monochrome ? "mono" : "full");
}

void HomeScreen::toggleFocusHighlight() {
  PaneViewConfig config = m_paneConfig;
  config.focusHighlight = !config.focusHighlight;
  applyPaneConfig(config);
  rebuild();
  m_config.setSectionValue(QStringLiteral("focus_highlight"), QStringLiteral("terminal"), config.focusHighlight);
}

QCoro::Task<void> HomeScreen::showTabJump() {
  if (m_tabs.size() <= 1) {
    showInfo("app.tab.jump_none");
    co_return;
  }
  QPointer<HomeScreen> self(this);
  AppListPickerDialog::Options options;
  options.title = tr_("app.tab.jump_title");
  options.selectedValue = activeTabId();
  for (int i = 0; i < m_tabs.size(); ++i) {
    PickerItem item;
    item.value = m_tabs[i].id;
    item.label = TabLabelUtil::jumpLabel(m_tabs[i], i + 1, m_sessions);
    item.icon = TabIcon::resolve(m_tabs[i].iconName).value_or(QStringLiteral("text"));
    options.items << item;
  }
  const Result result = co_await AppListPickerDialog::show(this, options);
  if (!self || !result) co_return;
  const int index = self->indexOfTabId(result.value());
  if (index >= 0) self->selectTab(index);
}

// The find bar comes with the window toolbar; until then the key does nothing.
void HomeScreen::openFind() {}

void HomeScreen::showSettings() { showNotAvailable(); }

void HomeScreen::showAbout() {
  AppMessageDialog::show(AppMenuBar::providedLabel(AppProvidedMenu::about),
                         QStringLiteral("pylon %1").arg(AppConfig::version()), QString(), std::nullopt);
}

void HomeScreen::visitWebsite() { LinkUtil::open(AppConfig::productUrl()); }

void HomeScreen::showNotAvailable() { showInfo("app.menu.not_available"); }

// ---- Tab strip and decoration ---------------------------------------------------------------

// Pinned tabs first, each group in its order; the shown tab stays shown wherever it lands.
void HomeScreen::sortPinnedFirstKeepingActive() {
  const QString activeId = activeTabId();
  m_tabs = TabOrdering::pinnedFirst(m_tabs);
  m_activeTabIndex = std::max(0, indexOfTabId(activeId));
}

QString HomeScreen::activeTabId() const {
  return m_activeTabIndex >= 0 && m_activeTabIndex < m_tabs.size() ? m_tabs[m_activeTabIndex].id : QString();
}

void HomeScreen::onReorderTabs(int oldIndex, int newIndex) {
  if (oldIndex < 0 || oldIndex >= m_tabs.size()) return;
  if (newIndex > oldIndex) --newIndex;  // positions were counted with the dragged tab still in place
  if (newIndex < 0 || newIndex >= m_tabs.size() || newIndex == oldIndex) return;
  const QString activeId = activeTabId();
  m_tabs.move(oldIndex, newIndex);
  m_activeTabIndex = std::max(0, indexOfTabId(activeId));
  sortPinnedFirstKeepingActive();
  applyAndPersist();
}

// The stable pinned-first order moves a newly pinned tab to the end of the pinned group and an
// unpinned one to the front of the others.
void HomeScreen::togglePinTab(int index) {
  if (index < 0 || index >= m_tabs.size()) return;
  m_tabs[index].pinned = !m_tabs[index].pinned;
  sortPinnedFirstKeepingActive();
  applyAndPersist();
}

void HomeScreen::resetTabStyle(int index) {
  if (index < 0 || index >= m_tabs.size()) return;
  m_tabs[index].textColor.clear();
  m_tabs[index].tabColor.clear();
  applyAndPersist();
}

void HomeScreen::onGoalBadgeMoved(double right, double top) {
  if (m_activeTabIndex < 0 || m_activeTabIndex >= m_tabs.size()) return;
  m_tabs[m_activeTabIndex].goalBadgeRight = right;
  m_tabs[m_activeTabIndex].goalBadgeTop = top;
  persistWorkspace();
}

// Dialogs are awaited; the tab is found again by its id afterwards, since tabs may have moved
// or closed meanwhile.
QCoro::Task<void> HomeScreen::renameTab(int index) {
  if (index < 0 || index >= m_tabs.size()) co_return;
  QPointer<HomeScreen> self(this);
  const QString tabId = m_tabs[index].id;
  const QString shownLabel = TabLabelUtil::displayLabel(m_tabs[index], m_sessions);
  AppRenameDialog::Options options;
  options.title = tr_("app.tab.rename_title");
  options.hint = tr_("app.tab.rename_hint");
  options.initialValue = shownLabel;
  const Result result = co_await AppRenameDialog::show(this, options);
  if (!self || !result) co_return;
  const int now = self->indexOfTabId(tabId);
  if (now < 0) co_return;
  TabItem& tab = self->m_tabs[now];
  const QString text = result.value();
  // Accepting the automatic label as shown keeps it automatic.
  if (tab.title.isEmpty() && text == shownLabel) co_return;
  tab.title = text;
  self->applyAndPersist();
}

QCoro::Task<void> HomeScreen::setTabGoal(int index) {
  if (index < 0 || index >= m_tabs.size()) co_return;
  QPointer<HomeScreen> self(this);
  const QString tabId = m_tabs[index].id;
  AppRenameDialog::Options options;
  options.title = tr_("app.tab.goal_title");
  options.hint = tr_("app.tab.goal_hint");
  options.description = tr_("app.tab.goal_info");
  options.initialValue = m_tabs[index].goal;
  const Result result = co_await AppRenameDialog::show(this, options);
  if (!self || !result) co_return;
  const int now = self->indexOfTabId(tabId);
  if (now < 0) co_return;
  self->m_tabs[now].goal = result.value();
  self->applyAndPersist();
  self->applyWindowTitle();
}

QCoro::Task<void> HomeScreen::pickTabIcon(int index) {
  if (index < 0 || index >= m_tabs.size()) co_return;
  QPointer<HomeScreen> self(this);
  const QString tabId = m_tabs[index].id;
  AppListPickerDialog::Options options;
  options.title = tr_("app.tab.icon_title");
  options.selectedValue = m_tabs[index].iconName;
  options.resetLabel = tr_("app.tab.icon_reset");
  for (const TabIcon& icon : TabIcon::all()) {
    PickerItem item;
    item.value = icon.key;
    item.label = icon.label;
    item.icon = icon.iconName;
    options.items << item;
  }
  const Result result = co_await AppListPickerDialog::show(this, options);
  if (!self || !result) co_return;
  const int now = self->indexOfTabId(tabId);
  if (now < 0) co_return;
  self->m_tabs[now].iconName = result.value();  // "" from the reset button
  self->applyAndPersist();
}

QCoro::Task<void> HomeScreen::pickTabTextColor(int index) {
  return pickTabColorOf(index, &TabDecoration::textColor, "app.tab.text_color");
}

QCoro::Task<void> HomeScreen::pickTabColor(int index) {
  return pickTabColorOf(index, &TabDecoration::tabColor, "app.tab.background");
}

// The colour picker for one of the tab's colours; its reset choice gives "" (no colour).
QCoro::Task<void> HomeScreen::pickTabColorOf(int index, QString TabDecoration::*field, const char* titleKey) {
  if (index < 0 || index >= m_tabs.size()) co_return;
  QPointer<HomeScreen> self(this);
  const QString tabId = m_tabs[index].id;
  const QString current = m_tabs[index].*field;
  const QString title = tr_(titleKey);
  const Result result = co_await AppColorPickerDialog::show(this, current, title);
  if (!self || !result) co_return;
  const int now = self->indexOfTabId(tabId);
  if (now < 0) co_return;
  self->m_tabs[now].*field = result.value();
  self->applyAndPersist();
}

void HomeScreen::onTabContextMenu(int index, const QPoint& globalPosition) {
  if (index < 0 || index >= m_tabs.size()) return;
  const bool pinned = m_tabs[index].pinned;
  struct Row {
    const char* value;
    const char* label;
    QString icon;
  };
  const QList<Row> rows{
      {"tab_pin", pinned ? "app.tab.unpin" : "app.tab.pin", pinned ? QStringLiteral("pin") : QStringLiteral("pin-outline")},
      {nullptr, nullptr, {}},
      {"tab_rename", "app.tab.rename", QStringLiteral("pencil")},
      {"tab_goal", "app.tab.goal", QStringLiteral("flag-outline")},
      {"tab_icon", "app.tab.icon", QStringLiteral("star-outline")},
      {"tab_text_color", "app.tab.text_color", QStringLiteral("format-color-text")},
      {"tab_color", "app.tab.background", QStringLiteral("format-color-fill")},
      {nullptr, nullptr, {}},
      {"tab_reset", "app.tab.reset_style", QStringLiteral("format-color-marker-cancel|palette-outline")},
  };
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("tab_context_menu"));
  const QString tabId = m_tabs[index].id;
  QPointer<HomeScreen> self(this);
  for (const Row& row : rows) {
    if (!row.value) {
      menu->addSeparator();
      continue;
    }
    QAction* action = Utils::buildMenuRow(row.icon, tr_(row.label), menu);
    action->setData(QString::fromLatin1(row.value));
    menu->addAction(action);
    const QString value = QString::fromLatin1(row.value);
    connect(action, &QAction::triggered, this, [self, value, tabId] {
      if (!self) return;
      const int now = self->indexOfTabId(tabId);
      if (now >= 0) self->dispatchTabMenuAction(value, now);
    }, Qt::QueuedConnection);
  }
  menu->popup(globalPosition);
}

void HomeScreen::dispatchTabMenuAction(const QString& action, int index) {
  if (action == QLatin1String("tab_pin")) return togglePinTab(index);
  if (action == QLatin1String("tab_icon")) return void(pickTabIcon(index));
  if (action == QLatin1String("tab_goal")) return void(setTabGoal(index));
  if (action == QLatin1String("tab_rename")) return void(renameTab(index));
  if (action == QLatin1String("tab_text_color")) return void(pickTabTextColor(index));
  if (action == QLatin1String("tab_color")) return void(pickTabColor(index));
  if (action == QLatin1String("tab_reset")) return resetTabStyle(index);
}

// ---- Window placement and the end ------------------------------------------------------------

void HomeScreen::scheduleWindowSave() {
  if (!m_closing) m_windowSaveTimer.start();
}

void HomeScreen::saveWindowStateNow() {
  m_windowSaveTimer.stop();
  const bool maximized = isMaximized();
  const bool fullScreen = isFullScreen();
  WindowState state = m_config.getWindowState();
  if (!maximized && !fullScreen) {
    const QRect bounds = geometry();
    state.x = bounds.x();
    state.y = bounds.y();
    state.width = bounds.width();
    state.height = bounds.height();
  }
  state.isMaximized = maximized;
  state.isFullScreen = fullScreen;
  m_config.saveWindowState(state);
}

void HomeScreen::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (isVisible()) scheduleWindowSave();
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isVisible()) scheduleWindowSave();
}

void HomeScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isVisible() && !m_closing) saveWindowStateNow();
}

QCoro::Task<void> HomeScreen::flushConfigAndShutdown() {
  QPointer<HomeScreen> self(this);
  saveWindowStateNow();
  co_await m_config.flush();
  co_await m_sessions.shutdownGracefully();
  (void)self;
}

void HomeScreen::closeEvent(QCloseEvent* event) {
  if (m_closed) {
    event->accept();
    return;
  }
  event->ignore();
  requestExit();
}

void HomeScreen::requestExit() {
  if (m_closing) return;
  // The panes' directories as they are now (a shell that never reports its directory moved
  // since the last save); after the last tab closed, the saved workspace stays as it was.
  if (!m_tabs.isEmpty()) persistWorkspace();
  m_closing = true;
  [](QPointer<HomeScreen> self) -> QCoro::Task<> {
    co_await self->flushConfigAndShutdown();
    if (!self) co_return;
    self->m_closed = true;
    self->hide();
    Q_EMIT self->closed();
  }(this);
}

}  // namespace pylon
