#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "models/app_menu.h"
#include "screens/app_state.h"
#include "models/cli_args.h"
#include "models/tab_item.h"
#include "screens/shortcut_bindings.h"
#include "widgets/terminal_pane.h"


class QKeyEvent;
class QStackedWidget;

namespace pylon {

class AppMenuBar;
class ConfigService;
class SessionManager;
class SplitContainer;
class TabGoalBadge;
class TabStrip;
struct TabChipData;
class WorkspaceService;

// The main window: the ordered tabs, each a tree of split panes, and every command that
// changes them. Each change redraws, retitles the window and saves the workspace.
class HomeScreen : public QWidget, public AppState {
  Q_OBJECT

 public:
  HomeScreen(CliArgs args, ConfigService& config, SessionManager& sessions, WorkspaceService& workspace,
             QWidget* parent = nullptr);
  ~HomeScreen() override;

  // Restores the workspace or opens the first tab from the command line.
  void start();
  // Brings the widgets in line with the tabs (strip, shown tab, goal badges).
  void rebuild() override;

  // Tabs and panes.
  void newTab();
  void openSessionTab(const SessionSpec& spec);
  void selectTab(int index);
  void closeTab(int index);
  QCoro::Task<void> handleClose(QString session);
  void closePaneNow(const QString& session);
  void handleSplit(const QString& session, SplitAxis axis);
  bool canMovePane(const QString& session, PaneDirection direction) const;
  void movePane(const QString& session, PaneDirection direction);
  void flipSplitAxis(const QString& session);
  void evenOutPanes();
  void movePaneToNewTab();
  void menuRestartActive();
  void menuClosePane();
  void menuSplitVertical();
  void menuSplitHorizontal();
  void persistWorkspace();
  void applyAndPersist();
  void reloadSettings();

  // Menus, shortcuts and the commands only they reach.
  QList<AppMenu> buildAppMenus();
  void runShortcut(ShortcutAction action);
  void zoomIn();
  void zoomOut();
  void zoomReset();
  void toggleToolbar();
  void toggleMonochrome();
  void toggleFocusHighlight();
  QCoro::Task<void> showTabJump();
  // Number n counted from 1; 9 always means the last tab.
  void selectTabByNumber(int n);
  void openFind();
  void showSettings();
  void showAbout();
  void visitWebsite();
  bool toolbarShown() const { return m_showToolbar; }
  bool monochrome() const { return m_paneConfig.monochrome; }
  bool focusHighlight() const { return m_paneConfig.focusHighlight; }
  // An update downloaded and ready to install at the next start ("" when none).
  void setStagedUpdate(const QString& version);
  AppMenuBar* appMenuBar() const { return m_menuBar; }

  // Tab strip and decoration.
  void buildTabStrip();
  QList<TabChipData> buildTabChips() const;
  TabStrip* tabStrip() const { return m_tabStrip; }
  TabGoalBadge* goalBadgeAt(int index) const;
  void onReorderTabs(int oldIndex, int newIndex);
  void togglePinTab(int index);
  void resetTabStyle(int index);
  void onGoalBadgeMoved(double right, double top);
  QCoro::Task<void> renameTab(int index);
  QCoro::Task<void> renameTabFromStrip(int index) { return renameTab(index); }
  QCoro::Task<void> setTabGoal(int index);
  QCoro::Task<void> editActiveTabGoal() { return setTabGoal(m_activeTabIndex); }
  QCoro::Task<void> pickTabIcon(int index);
  QCoro::Task<void> pickTabTextColor(int index);
  QCoro::Task<void> pickTabColor(int index);
  void onTabContextMenu(int index, const QPoint& globalPosition);
  void dispatchTabMenuAction(const QString& action, int index);

  int tabIndexForSession(const QString& session) const;
  int indexOfTabId(const QString& id) const;
  QString activeTabId() const;
  const QList<TabItem>& tabs() const { return m_tabs; }
  int activeTabIndex() const { return m_activeTabIndex; }
  QString windowTitleText() const;
  TerminalPane* paneFor(const QString& session) const;
  SplitContainer* containerAt(int index) const;

  // Window placement: saved 500 ms after the last move or resize, at once otherwise.
  void scheduleWindowSave();
  void saveWindowStateNow();
  // Saves the placement, flushes the configuration and ends every session.
  QCoro::Task<void> flushConfigAndShutdown();
  // The close sequence (closing the window and the termination signals end here): placement
  // saved, configuration flushed, sessions ended gracefully, then closed() is emitted. The
  // workspace is left as it stands while the shells end.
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
  QString newTabId() const;
  TabItem makeTab(const QString& sessionId) const;
  void connectTabStrip();
  void placeGoalBadge();
  QWidget* makePane(const QString& sessionId, bool inSplit);
  PaneCallbacks paneCallbacks();
  void rememberFocusedPane();
  void fitNow();
  void focusPaneOfActiveTab();
  void applyPendingPaneFocus();
  void applyWindowTitle();
  void showInfo(const char* key);
  void showNotAvailable();
  void zoomActiveBy(double delta);
  void setActiveFontSize(double size);
  void applyPaneConfig(const PaneViewConfig& config);
  void sortPinnedFirstKeepingActive();
  QCoro::Task<void> pickTabColorOf(int index, QString TabDecoration::*field, const char* titleKey);

  CliArgs m_args;
  ConfigService& m_config;
  SessionManager& m_sessions;
  WorkspaceService& m_workspace;
  QList<TabItem> m_tabs;
  QList<QPointer<SplitContainer>> m_containers;  // one per tab, same order
  int m_activeTabIndex = 0;
  PaneViewConfig m_paneConfig;
  QString m_pendingFocusSessionId;
  QTimer m_windowSaveTimer;
  TabStrip* m_tabStrip = nullptr;
  AppMenuBar* m_menuBar = nullptr;
  bool m_showToolbar = true;
  QString m_stagedUpdate;
  QStackedWidget* m_stack = nullptr;
  bool m_closing = false;
  bool m_closed = false;
};

}  // namespace pylon
