/*
 * Runs the main window: it owns the workspace model of tabs and split panes and keeps the widgets
 * in line with it, with one SplitContainer per tab in a stacked widget, plus the tab strip, the
 * toolbar and a goal badge per tab. Every model change runs applyAndPersist, which rebuilds the
 * widgets, retitles the window and saves the workspace unless the window is closing. Settings are
 * read from ConfigService into a PaneViewConfig that is pushed to every pane, and a settings page
 * can be laid over the panes. Closing takes two stages: the first close event is refused while the
 * config is flushed and the sessions shut down, then closed() is emitted and a later close event
 * is accepted.
 */
#include "screens/home_screen.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "dlg/app_color_picker_dialog.h"
#include "dlg/app_confirm_dialog.h"
#include "dlg/app_font_picker_dialog.h"
#include "dlg/app_update_prompt.h"
#include "dlg/error_messages.h"
#include "localization/app_localizations.h"
#include "screens/settings_screen.h"
#include "services/config_service.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "services/workspace_service.h"
#include "ui/app_theme.h"
#include "ui/notices.h"
#include "ui/tab_label_util.h"
#include "widgets/app_menu_bar.h"
#include "widgets/split_container.h"
#include "widgets/tab_goal_badge.h"
#include "widgets/tab_strip.h"
#include "widgets/terminal_pane.h"
#include "widgets/window_toolbar.h"

namespace pylon {

namespace {

// Shorthand for translating a Latin-1 key through AppLocalizations.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

// The panes' display settings as the configuration holds them.
PaneViewConfig paneViewConfigFrom(const ConfigService& config) {
  PaneViewConfig c;
  // The stored size is clamped to 6 to 48; a stored 72 gives 48.
  c.defaultFontSize = std::clamp(double(config.get(Settings::defaultFontSize)), 6.0, 48.0);
  c.copyOnSelect = config.get(Settings::copyOnSelect);
  // Any colorMode other than "mono" counts as full colour.
  c.monochrome = config.get(Settings::colorMode) == QLatin1String("mono");
  c.focusHighlight = config.get(Settings::focusHighlight);
  c.scrollbarWidth = double(config.get(Settings::scrollbarWidth));
  c.focusFollowsMouse = config.get(Settings::focusFollowsMouse);
  c.dimInactivePanes = config.get(Settings::dimInactivePanes);
  return c;
}

}  // namespace

HomeScreen::HomeScreen(CliArgs args, ConfigService& config, SessionManager& sessions, WorkspaceService& workspace,
                       QWidget* parent)
    : QWidget(parent),
      m_args(std::move(args)),
      m_config(config),
      m_sessions(sessions),
      m_workspace(workspace),
      m_model(sessions),
      m_ssh(config),
      m_snippets(config),
      m_sshServices(SshDialogServices::standard()) {
  // WA_DeleteOnClose is off, so close() alone never deletes the window.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMinimumSize(900, 600);
  m_tabStrip = new TabStrip(this);
  m_tabStrip->setFocusPolicy(Qt::NoFocus);
  connectTabStrip();
  connectModel();
  m_stack = new QStackedWidget(this);
  // The menu bar gets its entries from buildAppMenus on demand; the pair passed here runs
  // showAbout and close.
  m_menuBar = new AppMenuBar([this] { return buildAppMenus(); }, {[this] { showAbout(); }, [this] { close(); }}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(m_menuBar);
  layout->setContentsMargins(6, 2, 6, 6);
  layout->setSpacing(2);
  layout->addWidget(m_tabStrip);
  buildWindowToolbar();
  layout->addWidget(m_toolbar);
  layout->addWidget(m_stack, 1);
  // Moves and resizes restart this single-shot timer, so a burst of them saves the window state
  // once, kWindowSaveDelay after the last one.
  m_windowSaveTimer.setSingleShot(true);
  m_windowSaveTimer.setInterval(kWindowSaveDelay);
  connect(&m_windowSaveTimer, &QTimer::timeout, this, &HomeScreen::saveWindowStateNow);
  buildTabStrip();  // hidden until there are two tabs, also in the very first layout
  // Passes 250 ms to the session manager as the wait for a new terminal's first size.
  m_sessions.setWaitForFirstSize(std::chrono::milliseconds(250));
  // Fills m_paneConfig before any pane exists and also starts the tray and hotkey sync.
  reloadSettings();
}

HomeScreen::~HomeScreen() { m_windowSaveTimer.stop(); }

void HomeScreen::connectModel() {
  connect(&m_model, &WorkspaceModel::changed, this, &HomeScreen::applyAndPersist);
  connect(&m_model, &WorkspaceModel::notice, this, &HomeScreen::showInfo);
  connect(&m_model, &WorkspaceModel::focusRequested, this, &HomeScreen::requestPaneFocus);
  connect(&m_model, &WorkspaceModel::lastTabClosed, this, [this] {
    // The window closes; the stored workspace keeps its last saved state.
    rebuild();
    // rebuild runs first, so the emptied model leaves no containers; close then reaches
    // requestExit, which skips the save because no tabs remain.
    close();
  });
}

// The saved workspace is used only with restoreSession on and something to restore; otherwise one
// tab opens from the command-line session spec.
void HomeScreen::start() {
  syncTrayAndHotkey();
  if (m_config.get(Settings::restoreSession)) {
    if (auto restored = m_workspace.restore()) {
      m_model.setTabs(restored->tabs, restored->activeTab);
      fitNow();
      return;
    }
  }
  m_model.newTab(m_args.buildFirstSessionSpec());
  fitNow();
}

// Lays the shown window out at once, so new terminals get their real size before the programs
// in them have read their first input (a program that starts at 80x24 and is resized while it
// sets itself up can draw for the wrong size).
void HomeScreen::fitNow() {
  // Does nothing while the window is hidden or has no layout.
  if (isVisible() && layout()) layout()->activate();
}

SplitContainer* HomeScreen::containerAt(int index) const {
  // Null for an index out of range or for a container already destroyed, since the QPointer then
  // reads null.
  return index >= 0 && index < m_containers.size() ? m_containers[index].data() : nullptr;
}

TerminalPane* HomeScreen::paneFor(const QString& session) const {
  SplitContainer* container = containerAt(m_model.tabIndexForSession(session));
  // Null when the session is in no tab or its pane is not a TerminalPane.
  return container ? qobject_cast<TerminalPane*>(container->paneFor(session)) : nullptr;
}

// ---- Panes ------------------------------------------------------------------------------------

PaneCallbacks HomeScreen::paneCallbacks() {
  // Each callback checks self first, so a pane that calls back after the window is gone does
  // nothing.
  QPointer<HomeScreen> self(this);
  PaneCallbacks c;
  c.onSplit = [self](const QString& s, SplitAxis axis) {
    if (self) self->m_model.split(s, axis);
  };
  c.onClose = [self](const QString& s) {
    // Later: the pane that asks may be destroyed by the close itself.
    QTimer::singleShot(0, self, [self, s] {
      if (self) self->handleClose(s);
    });
  };
  c.onFlipSplit = [self](const QString& s) {
    if (self) self->m_model.flipSplit(s);
  };
  c.onMovePane = [self](const QString& s, PaneDirection d) {
    if (self) self->m_model.movePane(s, d);
  };
  // Reports false once the window is gone.
  c.canMovePane = [self](const QString& s, PaneDirection d) { return self && self->m_model.canMovePane(s, d); };
  c.onSendSelection = [self](const QString& s, const QString& text, bool andRun) {
    if (self) self->sendSelectionToPane(andRun, s, text);
  };
  c.onPaste = [self](const QString& s, const QString& text, const QString& toast) {
    if (self) self->pasteWithToast(s, text, toast);
  };
  c.onPersist = [self] {
    if (self) self->persistWorkspace();
  };
  c.onAppRebuild = [self] {
    if (self) self->buildTabStrip();
  };
  c.isWindowKey = [](const QKeyEvent& event) { return ShortcutBindings::leftToWindow(event); };
  // Coroutines taking their arguments by value: the texts live as long as the dialog.
  c.pickColor = [](QWidget* over, QString current, QString title) -> QCoro::Task<Result> {
    co_return co_await AppColorPickerDialog::show(over, current, title);
  };
  c.pickFont = [](QWidget* over, QString current) -> QCoro::Task<Result> {
    co_return co_await AppFontPickerDialog::show(over, current);
  };
  c.showError = [](const QString& text, std::optional<Result> details) { Utils::showImportantError(text, details); };
  return c;
}

QWidget* HomeScreen::makePane(const QString& sessionId, bool inSplit) {
  // Each pane gets the current pane config; later changes reach it through applyPaneConfig and
  // setConfig.
  return new TerminalPane(m_sessions, sessionId, m_paneConfig, paneCallbacks(), inSplit);
}

// session is taken by value so it stays valid across the await on the dialog.
QCoro::Task<void> HomeScreen::handleClose(QString session) {
  // Confirmation is asked only for a session that exists and has not exited, and only when
  // closeConfirmation is "always"; an exited shell's pane closes at once.
  const bool confirm = !m_sessions.exited(session) && m_sessions.exists(session) &&
                       m_config.get(Settings::closeConfirmation) == QLatin1String("always");
  if (!confirm) {
    closePaneNow(session);
    co_return;
  }
  // The window may be destroyed while the dialog is open, so after the await only self is used.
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
  m_model.closePane(session);
}

// Focus is applied on the next event-loop turn, after the model change has rebuilt the panes; only
// the last request made before then counts.
void HomeScreen::requestPaneFocus(const QString& session) {
  m_pendingFocusSessionId = session;
  QTimer::singleShot(0, this, &HomeScreen::applyPendingPaneFocus);
}

void HomeScreen::applyPendingPaneFocus() {
  // Takes the request and clears it, so further queued calls from earlier requests find it empty
  // and return.
  const QString id = std::exchange(m_pendingFocusSessionId, {});
  // The settings page keeps the keyboard; closing it focuses the active pane again.
  if (id.isEmpty() || !m_sessions.exists(id) || m_settingsScreen) return;
  if (TerminalPane* pane = paneFor(id)) pane->focusTerminal();
}

// ---- Drawing the model --------------------------------------------------------------------------

// Brings the widgets in line with the tabs: one split container per tab (kept with its tab),
// the shown one at the active index.
void HomeScreen::rebuild() {
  // Containers are matched to tabs through their tabId property, so a moved tab keeps its widget
  // and panes; only a tab with no container gets a new one.
  QList<QPointer<SplitContainer>> containers;
  for (const TabItem& tab : tabs()) {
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
    // setRoot runs for every tab on each rebuild, whether its container was found or new.
    found->setRoot(tab.root);
    containers << found;
  }
  // Containers whose tab is gone leave the stack and are deleted on a later event-loop turn.
  for (const auto& c : m_containers) {
    if (c && !containers.contains(c)) {
      m_stack->removeWidget(c);
      c->deleteLater();
    }
  }
  m_containers = containers;
  // With no tabs containerAt gives null and the stack's current widget is left alone.
  if (SplitContainer* shown = containerAt(activeTabIndex())) m_stack->setCurrentWidget(shown);
  placeGoalBadge();
  // The badges and the strip read m_containers and the tabs, so they run after the swap above.
  buildTabStrip();
  refreshToolbar();
}

// The strip's commands run after the chip's own input handling: a command may remove the chip.
void HomeScreen::connectTabStrip() {
  QPointer<HomeScreen> self(this);
  // later queues a command on the event loop with self as the context object, so the call is
  // dropped if the window is destroyed first.
  auto later = [self](std::function<void(HomeScreen*)> command) {
    QTimer::singleShot(0, self, [self, command] {
      if (self) command(self);
    });
  };
  // The indexes are those of the click; they are not looked up again when the command runs.
  m_tabStrip->onSelect = [later](int index) { later([index](HomeScreen* w) { w->m_model.selectTab(index); }); };
  m_tabStrip->onClose = [later](int index) { later([index](HomeScreen* w) { w->m_model.closeTab(index); }); };
  m_tabStrip->onRename = [later](int index) { later([index](HomeScreen* w) { w->renameTab(index); }); };
  m_tabStrip->onNewTab = [later] { later([](HomeScreen* w) { w->m_model.newTabBeside(); }); };
  m_tabStrip->onContextMenu = [later](int index, QPoint pos) {
    later([index, pos](HomeScreen* w) { w->onTabContextMenu(index, pos); });
  };
  m_tabStrip->onReorder = [later](int from, int to) { later([from, to](HomeScreen* w) { w->m_model.reorder(from, to); }); };
}

QList<TabChipData> HomeScreen::buildTabChips() const {
  QList<TabChipData> chips;
  for (const TabItem& tab : tabs()) chips << TabChipData{tab, TabLabelUtil::displayLabel(tab, m_sessions)};
  return chips;
}

void HomeScreen::buildTabStrip() {
  m_tabStrip->setTabs(buildTabChips(), activeTabIndex());
  m_tabStrip->setVisible(tabs().size() >= 2);
}

// The shown tab's goal floats over its panes; every tab has a badge of its own, so each keeps
// its place.
void HomeScreen::placeGoalBadge() {
  // The setting holds opacity as a percentage: 80 becomes 0.8.
  const double opacity = double(m_config.get(Settings::goalBadgeOpacity)) / 100.0;
  const double fontSize = double(m_config.get(Settings::goalBadgeFontSize));
  // Walks tabs and containers in step; rebuild keeps them in the same order and of the same
  // length.
  for (int i = 0; i < tabs().size() && i < m_containers.size(); ++i) {
    SplitContainer* container = m_containers[i];
    if (!container) continue;
    const TabItem& tab = tabs()[i];
    auto* badge = qobject_cast<TabGoalBadge*>(container->overlay());
    // A tab whose goal should not show keeps its badge, hidden, for later.
    if (!TabGoalBadge::shouldShow(tab.goal)) {
      if (badge) badge->setVisible(false);
      continue;
    }
    // A badge is created the first time it is needed and kept as the container's overlay; later
    // passes only update it.
    if (!badge) {
      badge = new TabGoalBadge(tab.id, container);
      QPointer<HomeScreen> self(this);
      // Dragging hands the badge's new place to the model.
      badge->onMoved = [self](double right, double top) {
        if (self) self->m_model.setGoalBadgePlace(right, top);
      };
      badge->onTap = [self] {
        // Tapping edits the goal of the active tab, which is the tab being shown.
        if (self) self->setTabGoal(self->activeTabIndex());
      };
      container->setOverlay(badge);
    }
    badge->setBackgroundOpacity(opacity);
    badge->setFontSize(fontSize);
    badge->setGoal(tab.goal.trimmed());
    // Every pass applies the tab's saved position again.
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

// With tab 2 active and goal "deploy" this gives "pylon | #2 · deploy"; with no active tab just
// "pylon".
QString HomeScreen::windowTitleText() const {
  QStringList parts{QStringLiteral("pylon")};
  if (const TabItem* tab = m_model.activeTab()) {
    QString part = QStringLiteral("#%1").arg(activeTabIndex() + 1);
    const QString goal = tab->goal.trimmed();
    if (!goal.isEmpty()) part += QString::fromUtf8(" \u00B7 ") + goal;
    parts << part;
  }
  return parts.join(QStringLiteral(" | "));
}

// Once the window is closing, the workspace stays as the user left it: the shells ended by the
// close must not close their panes and tabs in the saved state.
void HomeScreen::persistWorkspace() {
  if (m_closing) return;
  m_workspace.save(activeTabIndex(), tabs(), m_paneConfig.defaultFontSize);
}

void HomeScreen::applyAndPersist() {
  rebuild();
  applyWindowTitle();
  persistWorkspace();
}

// Notices from the model arrive as keys and are translated here.
void HomeScreen::showInfo(const QString& key) { Utils::showNotice(AppLocalizations::translate(key)); }

// ---- Settings and view ------------------------------------------------------------------------

void HomeScreen::reloadSettings() {
  m_showToolbar = m_config.get(Settings::showToolbar);
  m_config.applyRuntimeSettings();
  // The theme is applied again only when its mode changed.
  if (const ThemeMode mode = AppTheme::modeFromConfig(m_config); mode != AppTheme::mode()) AppTheme::applyMode(mode);
  m_sessions.applyScrollbackLimit();
  // Pushes the new view settings to every existing pane.
  applyPaneConfig(paneViewConfigFrom(m_config));
  refreshToolbar();
  placeGoalBadge();
  syncTrayAndHotkey();
  // The menu titles change only with the language; the entries are built whenever a menu opens.
  if (m_menuBar) m_menuBar->refreshTitles();
}

// ---- The settings page ------------------------------------------------------------------------

void HomeScreen::showSettings() { showSettingsAt(SettingsScreen::readLastCategory(m_config)); }

void HomeScreen::showSettingsAt(SettingsCategory category) {
  // An open page only switches category and takes focus again; no second page is created.
  if (m_settingsScreen) {
    m_settingsScreen->selectCategory(category);
    m_settingsScreen->searchField()->setFocus(Qt::ShortcutFocusReason);
    return;
  }
  QPointer<HomeScreen> self(this);
  SettingsScreen::Context context;
  context.config = &m_config;
  context.ssh = &m_ssh;
  context.sshDialogs = m_sshServices;
  context.updatePrompt = [self]() -> AppUpdatePrompt& { return self->updatePrompt(); };
  // The page calls back through these, and each checks the window first.
  context.reloadSettings = [self] {
    if (self) self->reloadSettings();
  };
  context.connectSshHost = [self](const SshHost& host) {
    if (self) self->connectSshHost(host);
  };
  context.close = [self] {
    if (self) self->closeSettings();
  };
  context.showFeedback = [self] {
    if (self) self->showFeedback();
  };
  context.showShare = [self] {
    if (self) self->showShare();
  };
  context.visitWebsite = [self] {
    if (self) self->visitWebsite();
  };
  m_settingsScreen = new SettingsScreen(std::move(context), category, this);
  // The page covers the whole window as an overlay rather than a stack entry; resizeEvent keeps
  // its geometry matching.
  m_settingsScreen->setGeometry(rect());
  m_settingsScreen->show();
  m_settingsScreen->raise();
  m_settingsScreen->searchField()->setFocus(Qt::OtherFocusReason);
}

SettingsScreen* HomeScreen::settingsScreen() const { return m_settingsScreen.data(); }

void HomeScreen::closeSettings() {
  if (!m_settingsScreen) return;
  // Cleared before the page is deleted, so settingsScreen() reads null at once and
  // applyPendingPaneFocus, which returns while a page is set, can focus the pane.
  SettingsScreen* page = m_settingsScreen;
  m_settingsScreen = nullptr;
  page->hide();
  page->deleteLater();
  // The keyboard goes back to the pane the user left.
  if (TerminalSession* active = m_sessions.getActiveSession()) requestPaneFocus(active->id());
}

void HomeScreen::applyPaneConfig(const PaneViewConfig& config) {
  // The stored config is also what makePane gives new panes.
  m_paneConfig = config;
  for (const auto& c : m_containers) {
    if (!c) continue;
    for (QWidget* w : c->panes()) {
      if (auto* pane = qobject_cast<TerminalPane*>(w)) pane->setConfig(m_paneConfig);
    }
  }
}

void HomeScreen::zoomIn() { zoomActiveBy(1); }
void HomeScreen::zoomOut() { zoomActiveBy(-1); }
void HomeScreen::zoomReset() { setActiveFontSize(0); }

void HomeScreen::zoomActiveBy(double delta) {
  TerminalSession* s = m_sessions.getActiveSession();
  // Without an active session only the redraw and the save run.
  if (!s) return applyAndPersist();
  // A pane size of 0 or less means the default; with default 13, zooming in gives 14, and the
  // result never passes 48.
  const double current = s->appearance().fontSize > 0 ? s->appearance().fontSize : m_paneConfig.defaultFontSize;
  setActiveFontSize(std::clamp(current + delta, 6.0, 48.0));
}

// Stores the size in the active pane's appearance (0: follow the default size) and saves it
// with the workspace; without an active pane only the redraw and the save happen.
void HomeScreen::setActiveFontSize(double size) {
  if (TerminalSession* s = m_sessions.getActiveSession()) {
    PaneAppearance::Changes changes;
    changes.fontSize = size;
    // The appearance is replaced by a copy with only fontSize changed.
    s->setAppearance(s->appearance().copyWith(changes));
    if (TerminalPane* pane = paneFor(s->id())) pane->applyAppearance();
  }
  applyAndPersist();
}

void HomeScreen::toggleToolbar() {
  m_showToolbar = !m_showToolbar;
  // rebuild refreshes the toolbar from the flag; the setting is saved afterwards.
  rebuild();
  m_config.set(Settings::showToolbar, m_showToolbar);
}

void HomeScreen::toggleMonochrome() {
  PaneViewConfig config = m_paneConfig;
  config.monochrome = !config.monochrome;
  applyPaneConfig(config);
  rebuild();
  // Stored as the strings paneViewConfigFrom reads, where only "mono" means monochrome.
  m_config.set(Settings::colorMode, config.monochrome ? "mono" : "full");
}

void HomeScreen::toggleFocusHighlight() {
  PaneViewConfig config = m_paneConfig;
  config.focusHighlight = !config.focusHighlight;
  applyPaneConfig(config);
  rebuild();
  m_config.set(Settings::focusHighlight, config.focusHighlight);
}

// Only the version is kept; the menus check it whenever they are built.
void HomeScreen::setStagedUpdate(const QString& version) { m_stagedUpdate = version; }

void HomeScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startInitialize(this);
}

void HomeScreen::keyPressEvent(QKeyEvent* event) {
  // Keys matching a window shortcut are consumed here; any other key goes to the base class.
  if (const auto action = ShortcutBindings::match(ShortcutBindings::comboOf(*event))) {
    runShortcut(*action);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- Window placement and the end ------------------------------------------------------------

void HomeScreen::scheduleWindowSave() {
  // No saves are scheduled once the window is closing.
  if (!m_closing) m_windowSaveTimer.start();
}

void HomeScreen::saveWindowStateNow() {
  m_windowSaveTimer.stop();
  const bool maximized = isMaximized();
  const bool fullScreen = isFullScreen();
  WindowState state = m_config.getWindowState();
  // Maximized or full-screen bounds are not stored; the last normal bounds stay, so leaving those
  // states returns to them.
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
  if (m_settingsScreen) m_settingsScreen->setGeometry(rect());
  if (isVisible()) scheduleWindowSave();
}

void HomeScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // State changes such as maximizing are saved at once, not after the delay.
  if (event->type() == QEvent::WindowStateChange && isVisible() && !m_closing) saveWindowStateNow();
}

QCoro::Task<void> HomeScreen::flushConfigAndShutdown() {
  saveWindowStateNow();
  // The window state is put into the config before the flush writes it; the sessions end only
  // afterwards.
  co_await m_config.flush();
  co_await m_sessions.shutdownGracefully();
}

void HomeScreen::closeEvent(QCloseEvent* event) {
  // Second stage: set once the shutdown has finished, so this close goes through.
  if (m_closed) {
    event->accept();
    return;
  }
  // The first close is refused and becomes the asynchronous shutdown.
  event->ignore();
  requestExit();
}

void HomeScreen::requestExit() {
  // Further close requests during the shutdown are ignored.
  if (m_closing) return;
  // The panes' directories as they are now (a shell that never reports its directory moved
  // since the last save); after the last tab closed, the saved workspace stays as it was.
  if (!tabs().isEmpty()) persistWorkspace();
  // Set only after the save above, because persistWorkspace does nothing once m_closing is set.
  m_closing = true;
  disableTrayAndHotkey();
  // The coroutine holds the window as a QPointer, so the check after the await sees whether the
  // window was destroyed meanwhile.
  [](QPointer<HomeScreen> self) -> QCoro::Task<> {
    co_await self->flushConfigAndShutdown();
    if (!self) co_return;
    self->m_closed = true;
    // The window is hidden and closed() emitted; nothing here deletes it.
    self->hide();
    Q_EMIT self->closed();
  }(this);
}

}  // namespace pylon
