#pragma once

#include <chrono>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "models/app_menu.h"
#include "models/cli_args.h"
#include "models/send_target.h"
#include "models/tab_item.h"
#include "models/update_models.h"
#include "models/workspace_model.h"
#include "dlg/ssh_dialog_services.h"
#include "models/ssh_host.h"
#include "screens/shortcut_bindings.h"
#include "services/snippet_service.h"
#include "services/ssh_service.h"
#include "ui/app_state.h"
#include "util/result.h"
#include "widgets/pane_config.h"

class QKeyEvent;
class QStackedWidget;

namespace pylon {

class AppDialog;
class AppUpdatePrompt;
class SettingsScreen;
enum class SettingsCategory;
class FeedbackService;
class AppMenuBar;
class ConfigService;
class SessionManager;
class SplitContainer;
class TabGoalBadge;
class TabStrip;
class TerminalPane;
class TerminalSession;
class WindowToolbar;
struct TabChipData;
class WorkspaceService;

// The main window. The tabs, the shown tab and every command on tabs and panes live in the
// window's WorkspaceModel; the window draws the model (strip, split containers, goal badges,
// title), saves it after each change, and turns input into the model's commands. Menus,
// shortcuts and the tab dialogs are in home_commands.cpp.
class HomeScreen : public QWidget, public AppState {
  Q_OBJECT

 public:
  HomeScreen(CliArgs args, ConfigService& config, SessionManager& sessions, WorkspaceService& workspace,
             QWidget* parent = nullptr);
  ~HomeScreen() override;

  // Restores the workspace or opens the first tab from the command line.
  void start();
  // Brings the widgets in line with the model (strip, shown tab, goal badges).
  void rebuild() override;

  WorkspaceModel& model() { return m_model; }
  const QList<TabItem>& tabs() const { return m_model.tabs(); }
  int activeTabIndex() const { return m_model.activeIndex(); }
  QString windowTitleText() const;
  TerminalPane* paneFor(const QString& session) const;
  SplitContainer* containerAt(int index) const;
  TabStrip* tabStrip() const { return m_tabStrip; }
  TabGoalBadge* goalBadgeAt(int index) const;
  AppMenuBar* appMenuBar() const { return m_menuBar; }
  QList<TabChipData> buildTabChips() const;

  // Closing a pane: with the confirmation the settings ask for, then at once.
  QCoro::Task<void> handleClose(QString session);
  void closePaneNow(const QString& session);
  void persistWorkspace();
  void reloadSettings();

  // The tray icon and the global hotkey follow the stored switches (home_desktop.cpp). Calls
  // that come while one runs are folded into one more run, so the last stored state wins.
  void syncTrayAndHotkey();
  // The hotkey's action: hides the window when it is in front, else shows and focuses it.
  void toggleWindowVisibility();
  void showWindow();

  // Menus, shortcuts and the commands only they reach (home_commands.cpp).
  QList<AppMenu> buildAppMenus();
  void runShortcut(ShortcutAction action);
  void zoomIn();
  void zoomOut();
  void zoomReset();
  void toggleToolbar();
  void toggleMonochrome();
  void toggleFocusHighlight();
  QCoro::Task<void> showTabJump();
  void openFind();
  // Sending text between panes, the snippets and clipboard slots dialogs, and the paste path
  // they share with the panes' own paste (home_send.cpp).
  QCoro::Task<void> showSnippets();
  QCoro::Task<void> showClipboardSlots();
  QCoro::Task<void> sendSelectionToPane(bool andRun, QString source, QString text);
  QList<SendTarget> collectSendTargets(const QString& source) const;
  // The picked target and the text as the user left it ({"target", "text"}); {} when cancelled.
  QCoro::Task<Json> resolveSendTarget(QString text, QList<SendTarget> targets);
  QCoro::Task<bool> confirmMultiCommandSend(bool andRun, QString text);
  // Types text into a session as a paste. Text with a line break for a program that has not
  // asked for bracketed paste is confirmed first (its lines would run as they arrive); true
  // when it was pasted.
  QCoro::Task<bool> pasteIntoSession(QString session, QString text);
  QCoro::Task<void> pasteWithToast(QString session, QString text, QString toast);
  bool pasteNeedsConfirmation(const QString& session, const QString& text) const;
  QCoro::Task<bool> confirmMultiLinePaste(QString text);
  // The settings page over the whole window: at the category shown last, or at a given one.
  // While it is open the window's shortcuts close it before they run.
  void showSettings();
  void showSettingsAt(SettingsCategory category);
  void closeSettings();
  SettingsScreen* settingsScreen() const;
  void showAbout();
  void visitWebsite();
  bool toolbarShown() const { return m_showToolbar; }
  bool monochrome() const { return m_paneConfig.monochrome; }
  bool focusHighlight() const { return m_paneConfig.focusHighlight; }
  // Saved SSH hosts (home_ssh.cpp). Connecting checks the endpoint first (the error dialog
  // when it fails) and opens a tab running ssh that offers to reconnect when the connection
  // drops; the others open the SSH dialogs.
  void connectSshHost(const SshHost& host);
  QCoro::Task<void> copyKeyToHost();
  // The saved hosts live in the settings page's SSH category.
  void showSshHosts();
  QCoro::Task<void> showKeyGenDialog();
  // The saved hosts in the list picker; the chosen one connects.
  QCoro::Task<void> showConnectPicker();
  SshService& sshService() { return m_ssh; }
  SnippetService& snippetService() { return m_snippets; }
  // What the SSH dialogs use (key services, file dialogs, notices); tests replace entries.
  SshDialogServices& sshDialogServices() { return m_sshServices; }
  // The toolbar above the panes (home_toolbar.cpp): shown while the setting is on, rebuilt with
  // the window so its slot chips follow the clipboard slots.
  WindowToolbar* toolbar() const { return m_toolbar; }
  void onToolbarCopySlot(int index);
  void onToolbarPasteSlot(int index);
  QString activeSelectionText(TerminalSession* session) const;
  void showToolbarContextMenu(const QPoint& globalPosition);

  // An update downloaded and ready to install at the next start ("" when none).
  void setStagedUpdate(const QString& version);
  void setStagedUpdate(const StagedUpdate& staged);

  // The updater in the window (home_updates.cpp). startUpdateFlows runs at start: it reports
  // how the last update went, then checks when a check is due and stages what it finds in the
  // background, so that applying it is only a restart. The check may wait `checkDelay`, so
  // its network and TLS start-up stay out of the way of the first frame and prompt.
  void startUpdateFlows(std::chrono::milliseconds checkDelay = std::chrono::milliseconds(0));
  QCoro::Task<void> reportPendingUpdateOutcome();
  QCoro::Task<void> maybeAutoCheckUpdates();
  QCoro::Task<void> onBootUpdateCheckResult(Result result);
  QCoro::Task<void> stageUpdateInBackground();
  void announceUpdateReady();
  void showUpdateAvailableSnackbar();
  QCoro::Task<void> checkForUpdatesNow();
  QCoro::Task<void> applyStagedUpdate();
  QCoro::Task<void> showAboutDialog();
  QCoro::Task<void> showShare();
  QCoro::Task<void> showFeedback();
  const StagedUpdate& stagedUpdate() const { return m_staged; }
  const std::optional<UpdateInfo>& availableUpdate() const { return m_availableUpdate; }
  // The update flows and the feedback service; tests put their own over local servers.
  AppUpdatePrompt& updatePrompt();
  void setUpdatePrompt(std::unique_ptr<AppUpdatePrompt> prompt);
  void setFeedbackService(FeedbackService* service) { m_feedback = service; }

  // The tab's context menu and the dialogs that decorate a tab.
  void onTabContextMenu(int index, const QPoint& globalPosition);
  void dispatchTabMenuAction(const QString& action, int index);
  QCoro::Task<void> renameTab(int index);
  QCoro::Task<void> setTabGoal(int index);
  QCoro::Task<void> pickTabIcon(int index);
  QCoro::Task<void> pickTabTextColor(int index);
  QCoro::Task<void> pickTabColor(int index);

  // Window placement: saved 500 ms after the last move or resize, at once otherwise.
  void scheduleWindowSave();
  void saveWindowStateNow();
  // Saves the placement, flushes the configuration and ends every session.
  QCoro::Task<void> flushConfigAndShutdown();
  // The close sequence (closing the window and the termination signals end here): workspace
  // and placement saved, configuration flushed, sessions ended gracefully, then closed() is
  // emitted. The workspace is left as it stands while the shells end.
  void requestExit();

  static constexpr std::chrono::milliseconds kWindowSaveDelay{500};

 Q_SIGNALS:
  // The window has finished its close sequence.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<void> runTrayAndHotkeySync();
  void disableTrayAndHotkey();
  void buildWindowToolbar();
  void refreshToolbar();
  void restartActive();
  void connectModel();
  void connectTabStrip();
  void buildTabStrip();
  void placeGoalBadge();
  QWidget* makePane(const QString& sessionId, bool inSplit);
  PaneCallbacks paneCallbacks();
  void fitNow();
  void requestPaneFocus(const QString& session);
  void applyPendingPaneFocus();
  void applyWindowTitle();
  void applyAndPersist();
  void showInfo(const QString& key);
  void zoomActiveBy(double delta);
  void setActiveFontSize(double size);
  void applyPaneConfig(const PaneViewConfig& config);
  // Shows the dialog that makeDialog builds for a tab and applies its answer to that tab,
  // found again by its id once the dialog has closed (tabs may move or close meanwhile).
  // Nothing happens when the dialog is dismissed, the window has closed or the tab has gone.
  QCoro::Task<void> editTab(int index, std::function<AppDialog*(const TabItem& tab, QWidget* parent)> makeDialog,
                            std::function<void(const QString& tabId, const QString& answer)> apply);
  QCoro::Task<void> pickTabColorOf(int index, QString TabDecoration::*field, const char* titleKey);

  CliArgs m_args;
  ConfigService& m_config;
  SessionManager& m_sessions;
  WorkspaceService& m_workspace;
  WorkspaceModel m_model;
  SshService m_ssh;
  SnippetService m_snippets;
  SshDialogServices m_sshServices;
  QList<QPointer<SplitContainer>> m_containers;  // one per tab, same order
  PaneViewConfig m_paneConfig;
  QString m_pendingFocusSessionId;
  QTimer m_windowSaveTimer;
  TabStrip* m_tabStrip = nullptr;
  AppMenuBar* m_menuBar = nullptr;
  WindowToolbar* m_toolbar = nullptr;
  bool m_showToolbar = true;
  QString m_stagedUpdate;  // the staged version, for the menus
  StagedUpdate m_staged;
  std::optional<UpdateInfo> m_availableUpdate;
  std::unique_ptr<AppUpdatePrompt> m_updatePrompt;
  FeedbackService* m_feedback = nullptr;
  bool m_backgroundStageRunning = false;
  QStackedWidget* m_stack = nullptr;
  bool m_closing = false;
  bool m_desktopSyncRunning = false;
  bool m_desktopSyncAgain = false;
  bool m_closed = false;
  QPointer<SettingsScreen> m_settingsScreen;
};

}  // namespace pylon
