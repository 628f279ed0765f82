// The main window's commands as the user reaches them: the menu bar, the shortcut keys, the
// tab's context menu, and the dialogs that decorate a tab. Each ends in a command of the
// window's tab model or of the window itself.
#include <QMenu>
#include <QPointer>

#include "config.h"
#include "dlg/app_color_picker_dialog.h"
#include "dlg/app_list_picker_dialog.h"
#include "dlg/app_message_dialog.h"
#include "dlg/app_rename_dialog.h"
#include "dlg/ssh_host_dialog.h"
#include "localization/app_localizations.h"
#include "models/tab_icon.h"
#include "screens/home_screen.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "ui/link_util.h"
#include "ui/tab_label_util.h"
#include "ui/ui_helpers.h"
#include "widgets/app_menu_bar.h"

namespace pylon {

namespace {
// Shorthand for translating a Latin-1 key through AppLocalizations.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
}  // namespace

// ---- Menu bar and shortcuts -------------------------------------------------------------------

QList<AppMenu> HomeScreen::buildAppMenus() {
  // The entries' callbacks run long after this call returns, so they capture a QPointer that reads
  // null once the window is destroyed, never a raw this.
  QPointer<HomeScreen> self(this);
  // Every entry runs its command only while the window lives, on the panes: an open settings
  // page closes first.
  auto run = [self](std::function<void(HomeScreen&)> command) {
    return [self, command] {
      if (!self) return;
      self->closeSettings();
      command(*self);
    };
  };
  // model wraps a WorkspaceModel member function pointer and window wraps a HomeScreen one; both
  // go through run, so each still checks the window and closes the settings page first.
  auto model = [run](void (WorkspaceModel::*command)()) {
    return run([command](HomeScreen& w) { (w.m_model.*command)(); });
  };
  auto window = [run](void (HomeScreen::*command)()) { return run([command](HomeScreen& w) { (w.*command)(); }); };
  // The active session is looked up when the entry is chosen, not when the menu was built; with no
  // active session the entry does nothing.
  auto splitActive = [run](SplitAxis axis) {
    return run([axis](HomeScreen& w) {
      if (const QString active = w.m_model.activeSessionId(); !active.isEmpty()) w.m_model.split(active, axis);
    });
  };

  // The About label comes from the menu bar's provided labels and is used again for the About
  // entry of the Help menu.
  const QString about = AppMenuBar::providedLabel(AppProvidedMenu::about);
  QList<AppMenuEntry> app{AppMenuAction{about, window(&HomeScreen::showAbout)}};
  // One callable shared by the app menu and the Help menu; both entries are added only while
  // m_stagedUpdate is not empty.
  const auto restartToUpdate = run([](HomeScreen& w) { w.applyStagedUpdate(); });
  if (!m_stagedUpdate.isEmpty()) app << AppMenuAction{tr_("app.update.restart_ready"), restartToUpdate};
  // Settings bypasses run, which would close an open settings page before reopening it;
  // showSettings reuses an open page and only switches its category.
  app << AppMenuDivider{} << AppMenuAction{tr_("app.menu.settings"), [self] {
        if (self) self->showSettings();
      }}
      << AppMenuDivider{} << AppMenuProvided{AppProvidedMenu::quit};

  // Each toggle's label names the state choosing it leads to, read from the current flags: with
  // the toolbar shown the entry offers to hide it.
  const QList<AppMenuEntry> view{
      AppMenuAction{tr_(m_showToolbar ? "app.menu.hide_toolbar" : "app.menu.show_toolbar"),
                    window(&HomeScreen::toggleToolbar)},
      AppMenuAction{tr_(m_paneConfig.monochrome ? "app.menu.color_full" : "app.menu.color_mono"),
                    window(&HomeScreen::toggleMonochrome)},
      AppMenuAction{tr_(m_paneConfig.focusHighlight ? "app.menu.focus_highlight_off" : "app.menu.focus_highlight_on"),
                    window(&HomeScreen::toggleFocusHighlight)},
      AppMenuDivider{},
      AppMenuAction{tr_("app.menu.zoom_in"), window(&HomeScreen::zoomIn)},
      AppMenuAction{tr_("app.menu.zoom_out"), window(&HomeScreen::zoomOut)},
      AppMenuAction{tr_("app.menu.zoom_reset"), window(&HomeScreen::zoomReset)},
      AppMenuDivider{},
      AppMenuProvided{AppProvidedMenu::toggleFullScreen},
  };
  // Pane commands act on whatever session is active when they run; Find alone passes its shortcut
  // from ShortcutBindings along with the entry.
  const QList<AppMenuEntry> terminal{
      AppMenuAction{tr_("app.menu.new_tab"), run([](HomeScreen& w) { w.m_model.newTabBeside(); })},
      AppMenuAction{tr_("app.tab.jump_title"), run([](HomeScreen& w) { w.showTabJump(); })},
      AppMenuDivider{},
      AppMenuAction{tr_("app.terminal.split_vertical"), splitActive(SplitAxis::vertical)},
      AppMenuAction{tr_("app.terminal.split_horizontal"), splitActive(SplitAxis::horizontal)},
      AppMenuAction{tr_("app.terminal.even_panes"), model(&WorkspaceModel::evenOut)},
      AppMenuAction{tr_("app.terminal.close_pane"), run([](HomeScreen& w) {
                      // Goes through handleClose, so the close-confirmation setting applies here
                      // as it does for the shortcut and the pane's own close.
                      if (const QString active = w.m_model.activeSessionId(); !active.isEmpty()) w.handleClose(active);
                    })},
      AppMenuAction{tr_("app.terminal.restart"), run([](HomeScreen& w) {
                      // Nothing happens without an active session; after the restart
                      // applyAndPersist redraws and saves the workspace.
                      if (TerminalSession* s = w.m_sessions.getActiveSession()) {
                        s->restart();
                        w.applyAndPersist();
                      }
                    })},
      AppMenuDivider{},
      AppMenuAction{tr_("app.menu.find"), window(&HomeScreen::openFind), ShortcutBindings::findShortcut()},
      AppMenuDivider{},
      AppMenuAction{tr_("app.menu.move_pane_new_tab"), model(&WorkspaceModel::movePaneToNewTab)},
  };
  const QList<AppMenuEntry> tools{
      AppMenuAction{tr_("app.ssh.connect_title"), run([](HomeScreen& w) { w.showConnectPicker(); })},
      AppMenuAction{tr_("app.menu.tools.ssh_hosts"), run([](HomeScreen& w) { w.showSshHosts(); })},
      AppMenuAction{tr_("app.ssh.generate_key"), run([](HomeScreen& w) { w.showKeyGenDialog(); })},
      AppMenuAction{tr_("app.ssh.copy_id_title"), run([](HomeScreen& w) { w.copyKeyToHost(); })},
      AppMenuDivider{},
      AppMenuAction{tr_("app.menu.tools.snippets"), run([](HomeScreen& w) { w.showSnippets(); })},
      AppMenuAction{tr_("app.clipboard.manage"), run([](HomeScreen& w) { w.showClipboardSlots(); })},
  };
  // The Window menu holds only entries the menu bar provides itself.
  const QList<AppMenuEntry> windowMenu{AppMenuProvided{AppProvidedMenu::minimizeWindow},
                                       AppMenuProvided{AppProvidedMenu::zoomWindow}};
  QList<AppMenuEntry> help{AppMenuAction{about, window(&HomeScreen::showAbout)},
                           AppMenuAction{tr_("app.menu.help.check_updates"),
                                         run([](HomeScreen& w) { w.checkForUpdatesNow(); })}};
  // Same condition and same command as the entry in the app menu.
  if (!m_stagedUpdate.isEmpty()) help << AppMenuAction{tr_("app.update.restart_ready"), restartToUpdate};
  help << AppMenuAction{tr_("app.menu.visit_website"), window(&HomeScreen::visitWebsite)}
       << AppMenuAction{tr_("app.menu.help.share"), run([](HomeScreen& w) { w.showShare(); })}
       << AppMenuAction{tr_("app.menu.help.feedback"), run([](HomeScreen& w) { w.showFeedback(); })};

  // The first menu's title is a fixed string; every other title is translated from a key.
  return {AppMenu{QStringLiteral("pylon"), app},
          AppMenu{tr_("app.menu.view"), view},
          AppMenu{tr_("app.menu.terminal"), terminal},
          AppMenu{tr_("app.menu.tools"), tools},
          AppMenu{tr_("app.menu.window"), windowMenu},
          AppMenu{tr_("app.menu.help"), help}};
}

void HomeScreen::runShortcut(ShortcutAction action) {
  // Over the settings page, a window command first returns to the panes it acts on.
  if (action != ShortcutAction::showSettings) closeSettings();
  switch (action) {
    case ShortcutAction::openFind: return openFind();
    case ShortcutAction::zoomIn: return zoomIn();
    case ShortcutAction::zoomOut: return zoomOut();
    case ShortcutAction::zoomReset: return zoomReset();
    case ShortcutAction::closePane:
      if (const QString active = m_model.activeSessionId(); !active.isEmpty()) handleClose(active);
      return;
    case ShortcutAction::showTabJump: showTabJump(); return;
    case ShortcutAction::newTab: m_model.newTabBeside(); return;
    // goToTab9 has its own case, so the arithmetic under default only has to cover goToTab1 to
    // goToTab8.
    case ShortcutAction::goToTab9: return m_model.selectTabByNumber(9);
    case ShortcutAction::showSettings: return showSettings();
    case ShortcutAction::connectHost: showConnectPicker(); return;
    default: {
      // goToTab1 .. goToTab8: a number beyond the last tab does nothing.
      const int n = static_cast<int>(action) - static_cast<int>(ShortcutAction::goToTab1) + 1;
      // With the goToTab enumerators in order, goToTab3 sits two after goToTab1, so n = 2 + 1 = 3
      // and the third tab is selected.
      return m_model.selectTabByNumber(n);
    }
  }
}

QCoro::Task<void> HomeScreen::showTabJump() {
  // Saved hosts follow the tabs under their own heading; a host is one jump away too.
  const std::vector<SshHost> hosts = m_ssh.getHosts();
  // With one tab and no saved hosts there is nowhere to jump, so a notice shows instead of an
  // empty picker.
  if (tabs().size() <= 1 && hosts.empty()) {
    showInfo(QStringLiteral("app.tab.jump_none"));
    co_return;
  }
  // The picker is awaited and the window may be destroyed meanwhile, so everything after the
  // co_await goes through self.
  QPointer<HomeScreen> self(this);
  AppListPickerDialog::Options options;
  options.title = tr_("app.tab.jump_title");
  options.selectedValue = m_model.activeTabId();
  for (int i = 0; i < tabs().size(); ++i) {
    PickerItem item;
    item.value = tabs()[i].id;
    // The label gets the 1-based position, the same numbering selectTabByNumber receives from the
    // shortcuts.
    item.label = TabLabelUtil::jumpLabel(tabs()[i], i + 1, m_sessions);
    // An icon name TabIcon cannot resolve falls back to the text icon.
    item.icon = TabIcon::resolve(tabs()[i].iconName).value_or(QStringLiteral("text"));
    options.items << item;
  }
  // A chosen value with this prefix is read back as a host id; any other value is taken as a tab
  // id.
  const QString hostPrefix = QStringLiteral("ssh-host:");
  for (const SshHost& host : hosts) {
    PickerItem item = sshHostPickerItem(host);
    item.value = hostPrefix + host.id;
    item.group = tr_("app.ssh.hosts");
    options.items << item;
  }
  // A falsy result (the picker dismissed) ends the jump with no change.
  const Result result = co_await AppListPickerDialog::show(this, options);
  if (!self || !result) co_return;
  if (result.value().startsWith(hostPrefix)) {
    const QString id = result.value().mid(hostPrefix.size());
    // The hosts are read again after the dialog, so a host removed while it was open is not
    // connected; an id matching no host does nothing.
    for (const SshHost& host : self->m_ssh.getHosts()) {
      if (host.id == id) co_return self->connectSshHost(host);
    }
    co_return;
  }
  // The tab is found again by id because tabs may have moved or closed while the picker was open;
  // -1 means it is gone.
  const int index = self->m_model.indexOfTabId(result.value());
  if (index >= 0) self->m_model.selectTab(index);
}

// Opens the find bar of the active pane (the pane installed the session's find hook).
void HomeScreen::openFind() {
  TerminalSession* s = m_sessions.getActiveSession();
  // Does nothing with no active session or when no pane has set the hook.
  if (s && s->onFindRequested) s->onFindRequested();
}

void HomeScreen::showAbout() { showAboutDialog(); }

void HomeScreen::visitWebsite() { LinkUtil::open(AppConfig::productUrl()); }

// ---- The tab's context menu -------------------------------------------------------------------

void HomeScreen::onTabContextMenu(int index, const QPoint& globalPosition) {
  // Indexes from the tab strip may be stale; out-of-range ones are ignored.
  if (index < 0 || index >= tabs().size()) return;
  const bool pinned = tabs()[index].pinned;
  // A row whose value and label are null stands for a separator.
  struct Row {
    const char* value;
    const char* label;
    QString icon;
  };
  // The pin row shows the action choosing it performs: on a pinned tab it reads unpin with the
  // filled pin icon.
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
  // The menu deletes itself once closed, so repeated right-clicks do not pile up hidden menus
  // under the window.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("tab_context_menu"));
  // The tab is captured by id, not index: the index can change before an action runs.
  const QString tabId = tabs()[index].id;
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
    // Queued, so the command runs after the menu has finished handling the click; the tab's index
    // is looked up again then, and a tab closed meanwhile is skipped.
    connect(action, &QAction::triggered, this, [self, value, tabId] {
      if (!self) return;
      const int now = self->m_model.indexOfTabId(tabId);
      if (now >= 0) self->dispatchTabMenuAction(value, now);
    }, Qt::QueuedConnection);
  }
  menu->popup(globalPosition);
}

// A value matching no row does nothing; pin and reset change the model at once, the other rows
// open a dialog whose task is discarded here.
void HomeScreen::dispatchTabMenuAction(const QString& action, int index) {
  if (action == QLatin1String("tab_pin")) return m_model.togglePin(index);
  if (action == QLatin1String("tab_icon")) return void(pickTabIcon(index));
  if (action == QLatin1String("tab_goal")) return void(setTabGoal(index));
  if (action == QLatin1String("tab_rename")) return void(renameTab(index));
  if (action == QLatin1String("tab_text_color")) return void(pickTabTextColor(index));
  if (action == QLatin1String("tab_color")) return void(pickTabColor(index));
  if (action == QLatin1String("tab_reset")) return m_model.resetStyle(index);
}

// ---- Dialogs that decorate a tab --------------------------------------------------------------

QCoro::Task<void> HomeScreen::editTab(int index,
                                      std::function<AppDialog*(const TabItem& tab, QWidget* parent)> makeDialog,
                                      std::function<void(const QString& tabId, const QString& answer)> apply) {
  // Shared by the tab-decorating dialogs: makeDialog builds the dialog from the tab as it is now,
  // and apply receives the tab's id and the accepted answer.
  if (index < 0 || index >= tabs().size()) co_return;
  QPointer<HomeScreen> self(this);
  // The tab is held by id across the await, since its index may change while the dialog is open.
  const QString tabId = tabs()[index].id;
  const Result result = co_await AppDialog::showResult(makeDialog(tabs()[index], AppDialog::parentFor(this)));
  // Nothing is applied if the window went away, the dialog was dismissed or the tab closed while
  // it was open.
  if (!self || !result || self->m_model.indexOfTabId(tabId) < 0) co_return;
  apply(tabId, result.value());
}

QCoro::Task<void> HomeScreen::renameTab(int index) {
  // The shown label is computed before the dialog opens; an out-of-range index gives an empty
  // string, and editTab then returns before any dialog.
  const QString shown = index >= 0 && index < tabs().size() ? TabLabelUtil::displayLabel(tabs()[index], m_sessions) : QString();
  return editTab(
      index,
      [shown](const TabItem&, QWidget* parent) {
        AppRenameDialog::Options options;
        options.title = tr_("app.tab.rename_title");
        options.hint = tr_("app.tab.rename_hint");
        options.initialValue = shown;
        return new AppRenameDialog(options, parent);
      },
      [this, shown](const QString& tabId, const QString& text) {
        // Accepting the automatic label as shown keeps it automatic.
        const TabItem& tab = tabs()[m_model.indexOfTabId(tabId)];
        // editTab has checked that the tab still exists, so the index looked up above is valid; a
        // tab that already has a title of its own gets setTitle even when the text is unchanged.
        if (tab.title.isEmpty() && text == shown) return;
        m_model.setTitle(tabId, text);
      });
}

// The goal dialog reuses the rename dialog, starting from the tab's current goal, with an extra
// description line.
QCoro::Task<void> HomeScreen::setTabGoal(int index) {
  return editTab(
      index,
      [](const TabItem& tab, QWidget* parent) {
        AppRenameDialog::Options options;
        options.title = tr_("app.tab.goal_title");
        options.hint = tr_("app.tab.goal_hint");
        options.description = tr_("app.tab.goal_info");
        options.initialValue = tab.goal;
        return new AppRenameDialog(options, parent);
      },
      [this](const QString& tabId, const QString& goal) { m_model.setGoal(tabId, goal); });
}

// Offers every icon TabIcon::all lists, with the tab's current icon preselected.
QCoro::Task<void> HomeScreen::pickTabIcon(int index) {
  return editTab(
      index,
      [](const TabItem& tab, QWidget* parent) {
        AppListPickerDialog::Options options;
        options.title = tr_("app.tab.icon_title");
        options.selectedValue = tab.iconName;
        options.resetLabel = tr_("app.tab.icon_reset");
        for (const TabIcon& icon : TabIcon::all()) {
          PickerItem item;
          item.value = icon.key;
          item.label = icon.label;
          item.icon = icon.iconName;
          options.items << item;
        }
        return new AppListPickerDialog(options, parent);
      },
      // "" from the reset button
      [this](const QString& tabId, const QString& icon) { m_model.setIcon(tabId, icon); });
}

// Both colour entries share pickTabColorOf and differ only in the TabDecoration field and the
// title key.
QCoro::Task<void> HomeScreen::pickTabTextColor(int index) {
  return pickTabColorOf(index, &TabDecoration::textColor, "app.tab.text_color");
}

QCoro::Task<void> HomeScreen::pickTabColor(int index) {
  return pickTabColorOf(index, &TabDecoration::tabColor, "app.tab.background");
}

// The colour picker for one of the tab's colours; its reset choice gives "" (no colour).
QCoro::Task<void> HomeScreen::pickTabColorOf(int index, QString TabDecoration::*field, const char* titleKey) {
  return editTab(
      index,
      [field, titleKey](const TabItem& tab, QWidget* parent) {
        AppColorPickerDialog::Options options;
        options.title = tr_(titleKey);
        // Reads the chosen field through the member pointer: for the text colour this is
        // tab.textColor.
        options.currentValue = tab.*field;
        return new AppColorPickerDialog(options, parent);
      },
      [this, field](const QString& tabId, const QString& color) { m_model.setColor(tabId, field, color); });
}

}  // namespace pylon
