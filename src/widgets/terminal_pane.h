#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "models/pane_node.h"
#include "util/terminal_search.h"
#include "widgets/pane_config.h"
#include "widgets/terminal_view.h"

class QLabel;

namespace pylon {

class SessionManager;
class TerminalSession;
class TerminalView;
class PaneOverlay;
class FindBar;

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
  // What the pane draws over its terminal now: the focus border, the dimming of an inactive
  // pane (both only inside a split, as the settings ask).
  bool drawsFocusBorder() const;
  bool drawsDimmed() const;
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
  // Through the window's paste path when it has one (it may ask first), else straight in.
  void pasteText(const QString& text, const QString& toast = {});
  void saveOutput();
  void selectScreen();
  void showContextMenu(const QPoint& pos);

  // Find in the pane's whole buffer (scrollback and screen). The matches live in the session's
  // view controller as search marks, so they stay on their text while output scrolls.
  void requestFind();
  void closeFind();
  void onFindQueryChanged(const QString& text);
  void toggleFindOption(FindOption option);
  void gotoFindMatch(int step);
  bool findOpen() const { return m_find.open; }
  const QString& findQuery() const { return m_find.query; }
  FindBar* findBar() const { return m_findBar; }
  int findMatchCount() const;
  int findCurrentMatch() const;  // -1 for none

  // Colours of the matches (ARGB, translucent over the text).
  static constexpr uint32_t kFindMatchArgb = 0x59FFEB3B;
  static constexpr uint32_t kFindCurrentArgb = 0x8869F0AE;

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
  bool handleShortcut(QKeyEvent* event);
  // Scrolls to the shell's previous or next prompt (when the shell marks its prompts).
  void jumpToPrompt(bool previous);
  // The last command's output: exactly, when the shell marked it; else the block guessed from
  // prompt-like text.
  QString lastCommandText() const;
  bool handleReconnectKey(QKeyEvent* event);
  void layoutChildren();
  void updateBadge();
  void pickColor(bool background);
  void pickFont();
  void runFindSearch();
  void clearFindHighlights();
  void scrollToCurrentFindMatch();
  void updateFindBar();
  void placeFindBar();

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

  struct FindState {
    bool open = false;
    QString query;
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regex = false;
    bool badPattern = false;
    bool complete = true;
  };
  FindState m_find;
  TerminalSearch::BufferSearch m_search;  // keeps the buffer's text while find is open
  FindBar* m_findBar = nullptr;
};

}  // namespace pylon
