#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "models/pane_node.h"
#include "widgets/terminal_view.h"

class QLabel;

namespace pylon {

class ConfigService;
class SessionManager;
class TerminalSession;
class TerminalView;
class PaneOverlay;

// Display settings every pane gets from the main window.
struct PaneViewConfig {
  double defaultFontSize = 13;
  bool copyOnSelect = false;
  bool monochrome = false;
  bool focusHighlight = true;
  double scrollbarWidth = 12;
  bool focusFollowsMouse = true;
  bool dimInactivePanes = true;

  static PaneViewConfig fromConfig(const ConfigService& config);
  bool operator==(const PaneViewConfig&) const = default;
};

// What a pane asks of the main window; structural changes are never made by the pane itself.
struct PaneCallbacks {
  std::function<void(const QString& session, SplitAxis axis)> onSplit;
  std::function<void(const QString& session)> onClose;
  std::function<void(const QString& session)> onFlipSplit;
  std::function<void(const QString& session, PaneDirection direction)> onMovePane;
  std::function<bool(const QString& session, PaneDirection direction)> canMovePane;
  std::function<void(const QString& session, const QString& text, bool andRun)> onSendSelection;
  std::function<void()> onPersist;
  std::function<void()> onAppRebuild;
  // Key presses the terminal leaves to the window's shortcuts.
  std::function<bool(const QKeyEvent&)> isWindowKey;
};

// One session's terminal inside a tab: the view with its scrollbar, the selection badge, the
// focus border or dimming among split panes, copy and paste keys, and the context menu with
// every action on a pane.
class TerminalPane : public QWidget {
  Q_OBJECT

 public:
  TerminalPane(SessionManager& sessions, QString sessionId, PaneViewConfig config, PaneCallbacks callbacks,
               bool inSplit, QWidget* parent = nullptr);
  ~TerminalPane() override;

  const QString& sessionId() const { return m_sessionId; }
  TerminalSession* session() const;
  TerminalView* view() const { return m_view; }
  bool hasPaneFocus() const { return m_hasFocus; }
  qsizetype selectedBytes() const { return m_selectedBytes; }
  void focusTerminal();
  void setConfig(const PaneViewConfig& config);
  void applyAppearance();

  // The last command typed at a prompt with its output ("" when nothing looks like one).
  static QString lastCommandBlock(const QString& bufferText);
  // The selection, else the last command block and a line feed, else "".
  QString smartSelectionText() const;

  // Actions of the context menu (public for the window's menus and for tests).
  void copySmartSelection();
  void copyLastCommand();
  void pasteClipboard();
  void copySelectionToSlot(int index);
  void pasteFromSlot(int index);
  void saveOutput();
  void selectScreen();
  void showContextMenu(const QPoint& pos);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attach();
  void detach();
  void onSessionChanged();
  void onSelectionChanged();
  void onFocusChange(bool focused);
  void copyToClipboard(const QString& text);
  void pasteText(const QString& text);
  bool handleShortcut(QKeyEvent* event);
  void layoutChildren();
  void updateBadge();
  void pickColor(bool background);
  void pickFont();

  SessionManager& m_sessions;
  QString m_sessionId;
  PaneViewConfig m_config;
  PaneCallbacks m_callbacks;
  bool m_inSplit;
  bool m_highlightFocus;
  bool m_dimWhenInactive;
  QPointer<TerminalView> m_view;
  QLabel* m_badge = nullptr;
  PaneOverlay* m_overlay = nullptr;
  qsizetype m_selectedBytes = 0;
  QString m_lastCwd;
  QString m_lastTitle;
  bool m_hasFocus = false;
};

}  // namespace pylon
