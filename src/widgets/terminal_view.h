// TerminalView: draws one terminal engine (vt::Terminal) and turns keyboard and mouse input
// into what the program reads.
//
//   auto* view = new TerminalView(terminal, &controller, parent);  // the caller owns both
//   connect(session, &TerminalSession::terminalClosing, view, &TerminalView::detachTerminal);
//   view->setTheme(theme);            // colours (TerminalTheme)
//   view->setTextStyle(style);        // font family with fallbacks, size, line height 1.2
//
// The view resizes the terminal to fit its area, repaints only the rows output changed and at
// most once per display frame, shows a block cursor, a scrollbar over the scrollback and the
// controller's selection and highlights, and takes keyboard focus. Mouse input selects text
// (double click: word, triple click: line) unless the program asked for mouse reports; Shift
// always selects. Motion is reported when the pointer enters another cell. Blinking text blinks
// only while the view has focus and a blinking cell is on screen; otherwise no timer runs.
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QGlyphRun>
#include <QMargins>
#include <QPointer>
#include <QRawFont>
#include <QTimer>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "terminal/terminal.h"
#include "terminal/view_controller.h"
#include "ui/terminal_theme.h"

namespace pylon {

struct TerminalTextStyle {
  QString fontFamily = QStringLiteral("monospace");
  QStringList fontFamilyFallback = defaultFallbacks();
  qreal fontSize = 13;
  qreal lineHeight = 1.2;  // times the font size

  static QStringList defaultFallbacks();
};

class TerminalView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // The terminal and its controller belong to the caller (a session); the view only draws
  // them, until detachTerminal() is called before they go.
  TerminalView(vt::Terminal& terminal, vt::ViewController* controller, QWidget* parent = nullptr);
  ~TerminalView() override;

  // Lets go of the terminal and controller (their owner is about to delete them): the view
  // unhooks from them, draws only its background from now on and ignores input.
  void detachTerminal();
  bool hasTerminal() const { return m_terminal != nullptr; }

  // Key presses this predicate accepts are left to the window (its shortcuts) instead of
  // being sent to the program.
  void setWindowKeyFilter(std::function<bool(const QKeyEvent&)> filter) { m_windowKeys = std::move(filter); }

  void setTheme(const TerminalTheme& theme);
  const TerminalTheme& theme() const { return m_theme; }
  void setTextStyle(const TerminalTextStyle& style);
  const TerminalTextStyle& textStyle() const { return m_style; }
  // Space kept free around the cells inside the view (default: 8 pixels top and bottom).
  void setPadding(const QMargins& padding);

  QSizeF cellSize() const { return {m_cellWidth, m_cellHeight}; }
  // The absolute number of the buffer line shown in the top row.
  int64_t topLine() const;
  bool followsOutput() const { return m_follow; }
  void scrollToLine(int64_t absLine);  // puts that line at the top (clamped)
  void scrollToBottom();
  // The cell under a point of the viewport (clamped to the grid).
  vt::Point cellAt(const QPoint& pos) const;

  // Draws the visible rows; the widget's paint event and the repaint benchmark use it.
  void paintContent(QPainter& painter, const QRect& area);
  // Number of frames painted so far (for tests of the repaint coalescing).
  int framesPainted() const { return m_frames; }

 Q_SIGNALS:
  void scrolled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Text the main font cannot draw as one glyph (wide characters, clusters with combining
  // marks, characters from fallback fonts), shaped once with the full font list and kept as
  // glyph runs whose positions are relative to the text's baseline origin.
  struct ShapedText {
    QList<QGlyphRun> runs;
  };
  // A glyph of one of the face's fonts: font 0 is the main font, 1.. the fallbacks in order.
  struct FaceGlyph {
    int font = -1;  // -1: in none of them
    quint32 glyph = 0;
  };
  struct FontFace {
    QFont font;     // the whole family list, for shaping clusters
    QFont primary;  // the first installed family alone, for glyph runs
    QRawFont raw;   // `primary` opened; see face()
    bool rawOpened = false;
    std::unordered_map<char32_t, FaceGlyph> glyphs;
    // The fallback families as raw fonts, opened on the first character the main font lacks.
    std::vector<QRawFont> fallbacks;
    bool fallbacksOpened = false;
    std::unordered_map<std::u32string, ShapedText> shaped;
    const QRawFont& fontAt(int index) const { return index == 0 ? raw : fallbacks[size_t(index - 1)]; }
  };
  FaceGlyph glyphFor(FontFace& face, char32_t cp);
  void openFallbacks(FontFace& face);
  const ShapedText& shapedText(FontFace& face, std::u32string_view text);

  void onTerminalDamage();
  void flushDamage();
  void updateBlinkTimer();
  void updateFonts();
  void fitTerminal();
  void updateScrollBar();
  bool sendMouseReport(QMouseEvent* event, vt::MouseEvent::Type type);
  vt::MouseEvent mouseEventAt(QPointF pos, vt::MouseEvent::Type type, int button, Qt::KeyboardModifiers modifiers) const;
  void paintRow(QPainter& painter, int viewRow, int64_t absLine, qreal y);
  // A small red mark at the left edge of the prompt line of each command that failed, and a
  // tick for it beside the scrollbar's track (drawn by m_markTicks).
  void paintFailedCommands(QPainter& painter, int first, int last, int64_t top);
  void updateMarkTicks();
  FontFace& face(uint32_t attrs);
  QRectF cellRect(int viewRow, int col, int width = 1) const;

  vt::Terminal* m_terminal;
  vt::ViewController* m_controller;
  std::function<bool(const QKeyEvent&)> m_windowKeys;
  TerminalTheme m_theme;
  TerminalTextStyle m_style;
  QMargins m_padding{0, 8, 0, 8};
  std::array<FontFace, 4> m_faces;  // regular, bold, italic, bold italic
  qreal m_cellWidth = 8;
  qreal m_cellHeight = 16;
  qreal m_ascent = 12;

  int64_t m_top = 0;    // top line while not following the output
  bool m_follow = true;  // the view sticks to the bottom as output arrives
  bool m_updatingScrollBar = false;

  QTimer m_frameTimer;
  QElapsedTimer m_sinceFrame;
  QElapsedTimer m_syncStarted;
  int m_frames = 0;
  int64_t m_lastScreenTop = 0;
  // The last frame showed no line of the one before (output scrolls faster than frames).
  bool m_flooding = false;
  int m_lastCursorRow = -1;  // screen row of the cursor when last drawn

  // blinking text
  static constexpr int kBlinkIntervalMs = 500;
  QTimer m_blinkTimer;
  QWidget* m_markTicks = nullptr;
  size_t m_failedCommands = 0;  // how many the ticks last showed
  bool m_blinkHidden = false;   // blinking text is in its hidden half
  bool m_blinkVisible = false;  // a blinking cell was drawn in the last paint of all rows

  // the cell of the last mouse report: motion inside one cell is reported once
  std::pair<int, int> m_lastReportedCell{-1, -1};

  // mouse selection
  bool m_selecting = false;
  vt::Point m_pressedCell;
  QElapsedTimer m_sinceDoubleClick;
};

}  // namespace pylon
