#include "widgets/terminal_view.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>

#include "util/startup_trace.h"
#include "widgets/terminal_fonts.h"

namespace pylon {

using vt::Cell;

namespace {

// The xterm 256-colour palette beyond the first 16: a 6x6x6 cube and 24 greys.
QRgb palette256(int index) {
  if (index < 232) {
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    int i = index - 16;
    return qRgb(kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]);
  }
  int level = 8 + (index - 232) * 10;
  return qRgb(level, level, level);
}

// The luminance of a colour as a grey of the same alpha.
QRgb grey(QRgb c) {
  const int g = qRound(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c));
  return qRgba(g, g, g, qAlpha(c));
}

QRgb blend(QRgb a, QRgb b, qreal t) {
  auto mix = [t](int x, int y) { return static_cast<int>(x + (y - x) * t); };
  return qRgba(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)), qAlpha(a));
}

uint8_t keyModifiers(Qt::KeyboardModifiers m) {
  uint8_t mods = 0;
  if (m & Qt::ShiftModifier) mods |= vt::mods::kShift;
  if (m & Qt::AltModifier) mods |= vt::mods::kAlt;
#ifdef Q_OS_MACOS
  // Qt names the Control key Meta on macOS; Command (Qt's Control) is for shortcuts.
  if (m & Qt::MetaModifier) mods |= vt::mods::kCtrl;
#else
  if (m & Qt::ControlModifier) mods |= vt::mods::kCtrl;
  if (m & Qt::MetaModifier) mods |= vt::mods::kMeta;
#endif
  if (m & Qt::KeypadModifier) mods |= vt::mods::kKeypad;
  return mods;
}

int mouseButton(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return 0;
    case Qt::MiddleButton: return 1;
    case Qt::RightButton: return 2;
    default: return -1;
  }
}

int heldButton(Qt::MouseButtons buttons) {
  if (buttons & Qt::LeftButton) return 0;
  if (buttons & Qt::MiddleButton) return 1;
  if (buttons & Qt::RightButton) return 2;
  return -1;
}

}  // namespace

QRgb TerminalTheme::resolve(uint32_t packed, QRgb fallback) const {
  QRgb color;
  if (vt::color::isPalette(packed)) {
    int i = static_cast<int>(packed & 0xFF);
    color = i < 16 ? ansi[static_cast<size_t>(i)] : palette256(i);
  } else if (vt::color::isRgb(packed)) {
    color = 0xFF000000 | (packed & 0xFFFFFF);
  } else {
    return fallback;
  }
  return monochrome ? grey(color) : color;
}

QStringList TerminalTextStyle::defaultFallbacks() {
  return {QStringLiteral("Menlo"),
          QStringLiteral("Monaco"),
          QStringLiteral("Consolas"),
          QStringLiteral("Liberation Mono"),
          QStringLiteral("Courier New"),
          QStringLiteral("Noto Sans Mono CJK SC"),
          QStringLiteral("Noto Sans Mono CJK TC"),
          QStringLiteral("Noto Sans Mono CJK KR"),
          QStringLiteral("Noto Sans Mono CJK JP"),
          QStringLiteral("Noto Sans Mono CJK HK"),
          QStringLiteral("Noto Color Emoji"),
          QStringLiteral("Noto Sans Symbols"),
          QStringLiteral("monospace"),
          QStringLiteral("sans-serif")};
}

TerminalView::TerminalView(vt::Terminal& terminal, vt::ViewController* controller, QWidget* parent)
    : QAbstractScrollArea(parent), m_terminal(&terminal), m_controller(controller) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  m_frameTimer.setSingleShot(true);
  connect(&m_frameTimer, &QTimer::timeout, this, &TerminalView::flushDamage);
  m_blinkTimer.setSingleShot(true);
  m_blinkTimer.setInterval(kBlinkIntervalMs);
  connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
    m_blinkHidden = !m_blinkHidden;
    viewport()->update();
  });
  m_sinceFrame.start();
  m_terminal->onDamage.set(this, [this] { onTerminalDamage(); });
  if (m_controller) m_controller->onViewChanged.set(this, [this] { viewport()->update(); });
  updateFonts();
  updateScrollBar();
}

TerminalView::~TerminalView() { detachTerminal(); }

void TerminalView::detachTerminal() {
  if (!m_terminal) return;
  // Another view may have taken the terminal over (a pane rebuilt for the same session before
  // this one is deleted): only this view's own hooks go.
  m_terminal->onDamage.clear(this);
  if (m_controller) m_controller->onViewChanged.clear(this);
  m_terminal = nullptr;
  m_controller = nullptr;
  m_frameTimer.stop();
  m_blinkTimer.stop();
  m_selecting = false;
  viewport()->update();
}

void TerminalView::setTheme(const TerminalTheme& theme) {
  m_theme = theme;
  viewport()->update();
}

void TerminalView::setTextStyle(const TerminalTextStyle& style) {
  m_style = style;
  updateFonts();
  fitTerminal();
  viewport()->update();
}

void TerminalView::setPadding(const QMargins& padding) {
  m_padding = padding;
  fitTerminal();
  viewport()->update();
}

void TerminalView::updateFonts() {
  QFont base;
  QStringList families{m_style.fontFamily.trimmed().isEmpty() ? QStringLiteral("monospace") : m_style.fontFamily.trimmed()};
  families += m_style.fontFamilyFallback;
  base.setFamilies(families);
  base.setStyleHint(QFont::TypeWriter);
  base.setPixelSize(std::max(1, qRound(m_style.fontSize)));
  base.setKerning(false);
  // Glyph runs are drawn with the first family that exists here; the whole list (with its
  // fallbacks) draws what that one lacks. Asking the font database first keeps fonts that are
  // not chosen from being opened: loading a font engine maps the whole file (a CJK collection
  // adds megabytes to the start-up size).
  QFont primary = base;
  primary.setFamilies({});
  const QString primaryFamily = TerminalFonts::primaryFamily(families, primary);
  primary.setFamily(primaryFamily.isEmpty() ? QStringLiteral("monospace") : primaryFamily);
  for (int i = 0; i < 4; ++i) {
    FontFace& f = m_faces[static_cast<size_t>(i)];
    f.font = base;
    f.font.setBold(i & 1);
    f.font.setItalic(i & 2);
    f.primary = primary;
    f.primary.setBold(i & 1);
    f.primary.setItalic(i & 2);
    // Bold and italic open when a cell first needs them.
    f.raw = i == 0 ? TerminalFonts::rawFont(f.primary) : QRawFont();
    f.rawOpened = i == 0;
    f.glyphs.clear();
    f.fallbacks.clear();
    f.fallbacksOpened = false;
    f.shaped.clear();
  }
  QFontMetricsF fm(primary);
  m_cellWidth = std::max<qreal>(1, qRound(fm.horizontalAdvance(QLatin1Char('M'))));
  m_cellHeight = std::max<qreal>(1, qRound(m_style.fontSize * m_style.lineHeight));
  m_ascent = (m_cellHeight - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
}

// Laying text out is costly (font fallback, shaping); terminals show the same few characters
// over and over, so each distinct text is shaped once per face.
const TerminalView::ShapedText& TerminalView::shapedText(FontFace& f, std::u32string_view text) {
  constexpr size_t kMaxShaped = 8192;  // bounded: a flood of distinct clusters cannot grow it forever
  auto it = f.shaped.find(std::u32string(text));
  if (it != f.shaped.end()) return it->second;
  if (f.shaped.size() >= kMaxShaped) f.shaped.clear();
  QTextLayout layout(QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())), f.font);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  ShapedText shaped;
  const qreal ascent = line.isValid() ? line.ascent() : 0;
  for (QGlyphRun run : layout.glyphRuns()) {
    QVector<QPointF> positions = run.positions();
    for (QPointF& p : positions) p.ry() -= ascent;  // relative to the baseline
    run.setPositions(positions);
    shaped.runs << run;
  }
  return f.shaped.emplace(std::u32string(text), std::move(shaped)).first->second;
}

void TerminalView::openFallbacks(FontFace& f) {
  f.fallbacksOpened = true;
  for (const QString& family : std::as_const(m_style.fontFamilyFallback)) {
    const QString installed = TerminalFonts::installedFamily(family);
    if (installed.isEmpty()) continue;
    QFont font = f.font;
    font.setFamilies({});
    font.setFamily(installed);
    QRawFont raw = TerminalFonts::rawFont(font);
    if (raw.isValid()) f.fallbacks.push_back(raw);
  }
}

// The font and glyph for a character: the main font when it has it, else the first fallback
// that does. Looked up once per character: a cmap lookup instead of a text layout per paint.
TerminalView::FaceGlyph TerminalView::glyphFor(FontFace& f, char32_t cp) {
  constexpr size_t kMaxGlyphs = 65536;  // bounded memory under floods of distinct characters
  if (auto it = f.glyphs.find(cp); it != f.glyphs.end()) return it->second;
  if (f.glyphs.size() >= kMaxGlyphs) f.glyphs.clear();
  const QString text = QString::fromUcs4(&cp, 1);
  FaceGlyph found;
  auto lookIn = [&](const QRawFont& raw, int index) {
    const QVector<quint32> glyphs = raw.glyphIndexesForString(text);
    if (glyphs.size() == 1 && glyphs[0] != 0) found = FaceGlyph{index, glyphs[0]};
    return found.font >= 0;
  };
  if (!lookIn(f.raw, 0)) {
    if (!f.fallbacksOpened) openFallbacks(f);
    for (size_t i = 0; i < f.fallbacks.size() && !lookIn(f.fallbacks[i], int(i) + 1); ++i) {
    }
  }
  f.glyphs.emplace(cp, found);
  return found;
}

TerminalView::FontFace& TerminalView::face(uint32_t attrs) {
  size_t i = ((attrs & Cell::kBold) ? 1 : 0) | ((attrs & Cell::kItalic) ? 2 : 0);
  FontFace& f = m_faces[i];
  if (!f.rawOpened) {
    f.raw = TerminalFonts::rawFont(f.primary);
    f.rawOpened = true;
  }
  return f;
}

// ---- Geometry and scrolling -----------------------------------------------------------------

void TerminalView::fitTerminal() {
  if (!m_terminal) return;
  // A hidden view has no real size yet (a child starts at 100x30 pixels); resizing the
  // terminal to that would make programs starting now draw for a few cells. showEvent fits.
  if (!isVisible()) return;
  const QSize area = viewport()->size();
  int cols = static_cast<int>((area.width() - m_padding.left() - m_padding.right()) / m_cellWidth);
  int rows = static_cast<int>((area.height() - m_padding.top() - m_padding.bottom()) / m_cellHeight);
  m_terminal->resize(std::max(cols, 1), std::max(rows, 1));
  updateScrollBar();
}

int64_t TerminalView::topLine() const {
  if (!m_terminal) return 0;
  const int64_t bottom = m_terminal->screenTop();
  if (m_follow || m_terminal->alternateScreen()) return bottom;
  return std::clamp(m_top, m_terminal->firstLine(), bottom);
}

void TerminalView::updateScrollBar() {
  if (!m_terminal) return;
  QScrollBar* bar = verticalScrollBar();
  const int max = m_terminal->alternateScreen() ? 0 : static_cast<int>(m_terminal->scrollbackSize());
  const int64_t top = topLine();
  m_updatingScrollBar = true;
  bar->setRange(0, max);
  bar->setPageStep(m_terminal->rows());
  bar->setSingleStep(1);
  bar->setValue(m_follow ? max : static_cast<int>(top - m_terminal->firstLine()));
  m_updatingScrollBar = false;
  if (!m_follow) m_top = top;
  updateMarkTicks();
}

void TerminalView::scrollContentsBy(int, int) {
  if (!m_terminal) return;
  if (m_updatingScrollBar) return;
  QScrollBar* bar = verticalScrollBar();
  m_follow = bar->value() >= bar->maximum();
  m_top = m_terminal->firstLine() + bar->value();
  viewport()->update();
  Q_EMIT scrolled();
}

void TerminalView::scrollToLine(int64_t absLine) {
  if (!m_terminal) return;
  const int64_t bottom = m_terminal->screenTop();
  m_top = std::clamp(absLine, m_terminal->firstLine(), bottom);
  m_follow = m_top >= bottom;
  updateScrollBar();
  viewport()->update();
  Q_EMIT scrolled();
}

void TerminalView::scrollToBottom() {
  if (m_follow) return;
  m_follow = true;
  updateScrollBar();
  viewport()->update();
  Q_EMIT scrolled();
}

vt::Point TerminalView::cellAt(const QPoint& pos) const {
  if (!m_terminal) return {};
  int col = static_cast<int>(std::floor((pos.x() - m_padding.left()) / m_cellWidth));
  int row = static_cast<int>(std::floor((pos.y() - m_padding.top()) / m_cellHeight));
  col = std::clamp(col, 0, m_terminal->cols() - 1);
  row = std::clamp(row, 0, m_terminal->rows() - 1);
  return vt::Point{topLine() + row, col};
}

QRectF TerminalView::cellRect(int viewRow, int col, int width) const {
  return QRectF(m_padding.left() + col * m_cellWidth, m_padding.top() + viewRow * m_cellHeight, width * m_cellWidth,
                m_cellHeight);
}

// ---- Repainting -----------------------------------------------------------------------------

void TerminalView::onTerminalDamage() {
  if (m_frameTimer.isActive()) return;
  // At most one frame per refresh of the display, however fast output arrives.
  qreal rate = screen() ? screen()->refreshRate() : 60;
  // While output scrolls a screenful or more between frames nobody can read the lines going
  // by: half the frame rate leaves the time to the program's output (and halves the glyphs a
  // flood of new characters has to rasterise), and the first quieter frame brings it back.
  if (m_flooding) rate /= 2;
  int interval = static_cast<int>(1000 / std::clamp<qreal>(rate, 12, 240));
  int wait = std::max<int>(0, interval - static_cast<int>(m_sinceFrame.elapsed()));
  m_frameTimer.start(wait);
}

void TerminalView::flushDamage() {
  if (!m_terminal) return;
  if (m_terminal->synchronizedUpdate()) {
    // The program is drawing a frame of its own: wait for its end, but not forever.
    if (!m_syncStarted.isValid()) m_syncStarted.start();
    if (m_syncStarted.elapsed() < 150) {
      m_frameTimer.start(8);
      return;
    }
  }
  m_syncStarted.invalidate();
  m_sinceFrame.restart();
  updateScrollBar();
  const int64_t top = topLine();
  const int64_t screenTop = m_terminal->screenTop();
  if (m_terminal->allDirty() || screenTop != m_lastScreenTop) {
    viewport()->update();
  } else {
    auto updateRow = [&](int r) {
      int64_t viewRow = screenTop + r - top;
      if (viewRow < 0 || viewRow >= m_terminal->rows()) return;
      viewport()->update(cellRect(static_cast<int>(viewRow), 0, m_terminal->cols()).toAlignedRect());
    };
    for (int r = 0; r < m_terminal->rows(); ++r) {
      if (m_terminal->rowDirty(r)) updateRow(r);
    }
    // A cursor that moved leaves its old cell to be drawn again without it.
    if (m_lastCursorRow >= 0 && m_lastCursorRow < m_terminal->rows()) updateRow(m_lastCursorRow);
    updateRow(m_terminal->cursor().row);
  }
  m_lastCursorRow = m_terminal->cursor().row;
  m_flooding = screenTop - m_lastScreenTop >= m_terminal->rows();
  m_lastScreenTop = screenTop;
  // Motion without a button held (mode 1003) reaches the view only with Qt's mouse tracking on.
  viewport()->setMouseTracking(m_terminal->mouseTracking() == vt::MouseTracking::anyEvent);
  m_terminal->clearDamage();
}

void TerminalView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  paintContent(painter, event->rect());
  if (m_frames == 0) StartupTrace::mark("first frame");
  ++m_frames;
}

void TerminalView::paintContent(QPainter& painter, const QRect& area) {
  if (!m_terminal) {
    painter.fillRect(area, QColor::fromRgba(m_theme.background));
    return;
  }
  const QRgb background = m_terminal->reverseVideo() ? m_theme.foreground : m_theme.background;
  painter.fillRect(area, QColor::fromRgba(background));
  const int64_t top = topLine();
  const int rows = m_terminal->rows();
  int first = std::max(0, static_cast<int>((area.top() - m_padding.top()) / m_cellHeight));
  int last = std::min(rows - 1, static_cast<int>((area.bottom() - m_padding.top()) / m_cellHeight));
  if (first == 0 && last == rows - 1) m_blinkVisible = false;  // paintRow finds them again
  for (int r = first; r <= last; ++r) paintRow(painter, r, top + r, m_padding.top() + r * m_cellHeight);
  paintFailedCommands(painter, first, last, top);
  updateBlinkTimer();

  // The cursor: a block, hollow while the view has no focus.
  const vt::CursorState cursor = m_terminal->cursor();
  const int64_t cursorView = m_terminal->screenTop() + cursor.row - top;
  if (cursor.visible && cursorView >= first && cursorView <= last) {
    const vt::Row& row = m_terminal->screenRow(cursor.row);
    int width = static_cast<size_t>(cursor.col) < row.cells.size() &&
                        row.cells[static_cast<size_t>(cursor.col)].has(Cell::kWide)
                    ? 2
                    : 1;
    QRectF rect = cellRect(static_cast<int>(cursorView), cursor.col, width);
    QColor color = QColor::fromRgba(m_theme.cursor);
    if (hasFocus()) {
      painter.fillRect(rect, color);
    } else {
      painter.setPen(QPen(color, 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    }
  }
}

// The timer runs only while a blinking cell is on screen and the view has focus, so a screen
// without blinking text never wakes the CPU.
void TerminalView::updateBlinkTimer() {
  if (m_blinkVisible && hasFocus()) {
    if (!m_blinkTimer.isActive()) m_blinkTimer.start();
    return;
  }
  m_blinkTimer.stop();
  m_blinkHidden = false;
}

namespace {
// Underlines at the bottom of a cell run [x, x + w). Dots, dashes and waves are laid out from
// x = 0, not from each cell, so they continue across cells drawn one at a time.
void paintUnderline(QPainter& painter, vt::UnderlineStyle style, qreal x, qreal bottom, qreal w, qreal thick,
                    const QColor& color) {
  const qreal y = bottom - 2 * thick;
  auto pattern = [&](qreal on, qreal period) {
    for (qreal dx = std::floor(x / period) * period; dx < x + w; dx += period) {
      const qreal from = std::max(dx, x);
      const qreal to = std::min(dx + on, x + w);
      if (to > from) painter.fillRect(QRectF(from, y, to - from, thick), color);
    }
  };
  switch (style) {
    case vt::UnderlineStyle::none:
      break;
    case vt::UnderlineStyle::single:
      painter.fillRect(QRectF(x, y, w, thick), color);
      break;
    case vt::UnderlineStyle::doubled:
      painter.fillRect(QRectF(x, y, w, thick), color);
      painter.fillRect(QRectF(x, y - 2 * thick, w, thick), color);
      break;
    case vt::UnderlineStyle::dotted:
      pattern(thick, 2 * thick);
      break;
    case vt::UnderlineStyle::dashed:
      pattern(3 * thick, 5 * thick);
      break;
    case vt::UnderlineStyle::curly: {
      const qreal half = std::max<qreal>(2, 2 * thick);  // half a wave
      const qreal mid = y + thick / 2;
      QPainterPath wave;
      qreal px = std::floor(x / (2 * half)) * 2 * half;
      wave.moveTo(px, mid);
      for (int up = 1; px < x + w; up = -up, px += half) wave.quadTo(px + half / 2, mid - up * 2 * thick, px + half, mid);
      painter.save();
      painter.setClipRect(QRectF(x, y - 2 * thick, w, 5 * thick), Qt::IntersectClip);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(color, thick));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(wave);
      painter.restore();
      break;
    }
  }
}
}  // namespace

void TerminalView::paintFailedCommands(QPainter& painter, int first, int last, int64_t top) {
  if (m_terminal->alternateScreen()) return;
  const QColor red(0xe5, 0x48, 0x4d);
  for (const vt::CommandMark& command : m_terminal->shellMarks().commands()) {
    const int64_t row = command.prompt.line - top;
    if (!command.failed() || row < first || row > last) continue;
    const qreal y = m_padding.top() + row * m_cellHeight;
    painter.fillRect(QRectF(0, y + m_cellHeight * 0.15, 3, m_cellHeight * 0.7), red);
  }
}

// The ticks beside the scrollbar: one per failed command, at its place in the whole buffer.
namespace {
class MarkTicks : public QWidget {
 public:
  MarkTicks(QScrollBar* bar, std::function<std::vector<double>()> positions)
      : QWidget(bar), m_positions(std::move(positions)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) setGeometry(static_cast<QWidget*>(watched)->rect());
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor red(0xe5, 0x48, 0x4d);
    for (double at : m_positions())
      painter.fillRect(QRectF(0, std::clamp(at * height(), 0.0, height() - 2.0), width(), 2), red);
  }

 private:
  std::function<std::vector<double>()> m_positions;
};
}  // namespace

void TerminalView::updateMarkTicks() {
  if (!m_terminal) return;
  size_t failed = 0;
  for (const vt::CommandMark& command : m_terminal->shellMarks().commands()) failed += command.failed() ? 1 : 0;
  if (!m_markTicks && failed == 0) return;
  if (!m_markTicks) {
    m_markTicks = new MarkTicks(verticalScrollBar(), [this] {
      std::vector<double> at;
      if (!m_terminal || m_terminal->alternateScreen()) return at;
      const double first = double(m_terminal->firstLine());
      const double span = std::max(1.0, double(m_terminal->endLine()) - first);
      for (const vt::CommandMark& command : m_terminal->shellMarks().commands())
        if (command.failed()) at.push_back((double(command.prompt.line) - first) / span);
      return at;
    });
    m_markTicks->setGeometry(verticalScrollBar()->rect());
    m_markTicks->show();
  }
  // Their places move as the buffer grows; redrawn with the scrollbar's range.
  if (failed != m_failedCommands || failed > 0) m_markTicks->update();
  m_failedCommands = failed;
}

void TerminalView::paintRow(QPainter& painter, int viewRow, int64_t absLine, qreal y) {
  const vt::Row& row = m_terminal->line(absLine);
  const int cols = std::min<int>(m_terminal->cols(), static_cast<int>(row.cells.size()));
  const bool reverse = m_terminal->reverseVideo();
  const QRgb defaultFg = reverse ? m_theme.background : m_theme.foreground;
  const QRgb defaultBg = reverse ? m_theme.foreground : m_theme.background;

  auto colors = [&](const Cell& c, QRgb& fg, QRgb& bg) {
    fg = m_theme.resolve(c.fgColor(), defaultFg);
    bg = m_theme.resolve(c.bgColor(), defaultBg);
    if (c.has(Cell::kInverse)) std::swap(fg, bg);
    if (c.has(Cell::kHidden)) fg = bg;
    if (c.has(Cell::kFaint)) fg = blend(fg, bg, 0.5);
  };

  // Backgrounds, in runs of one colour.
  for (int col = 0; col < cols;) {
    QRgb fg, bg;
    colors(row.cells[static_cast<size_t>(col)], fg, bg);
    int end = col + 1;
    while (end < cols) {
      QRgb fg2, bg2;
      colors(row.cells[static_cast<size_t>(end)], fg2, bg2);
      if (bg2 != bg) break;
      ++end;
    }
    if (bg != defaultBg) painter.fillRect(cellRect(viewRow, col, end - col), QColor::fromRgba(bg));
    col = end;
  }

  // Selection and highlights, translucent over the backgrounds.
  if (m_controller) {
    const int lastCol = m_terminal->cols() - 1;
    auto overlay = [&](vt::Point a, vt::Point b, QRgb argb) {
      if (absLine < a.line || absLine > b.line) return;
      int from = absLine == a.line ? a.col : 0;
      int to = absLine == b.line ? b.col : lastCol;
      if (to >= from) painter.fillRect(cellRect(viewRow, from, to - from + 1), QColor::fromRgba(argb));
    };
    for (const auto& [handle, h] : m_controller->highlights()) overlay(h.start, h.end, h.argb);
    // Search matches: only those on this row, found by a binary search over the ordered marks.
    const std::vector<vt::SearchMark>& marks = m_controller->searchMarks();
    for (size_t i = m_controller->firstSearchMarkFrom(absLine); i < marks.size() && marks[i].start.line <= absLine; ++i)
      overlay(marks[i].start, marks[i].end, m_controller->searchMarkColor(i));
    if (auto sel = m_controller->selection()) overlay(sel->first, sel->second, m_theme.selection);
  }

  // Text: glyph runs of one font and colour; what the main font lacks goes through QPainter's
  // font fallback one cell at a time.
  QVector<quint32> glyphs;
  QVector<QPointF> positions;
  const QRawFont* runFont = nullptr;
  QRgb runColor = 0;
  auto flush = [&] {
    if (glyphs.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(*runFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.setPen(QColor::fromRgba(runColor));
    painter.drawGlyphRun(QPointF(0, 0), run);
    glyphs.clear();
    positions.clear();
  };
  const qreal baseline = y + m_ascent;
  const bool blinkHidden = m_blinkHidden && hasFocus();
  for (int col = 0; col < cols; ++col) {
    const Cell& c = row.cells[static_cast<size_t>(col)];
    if (c.has(Cell::kSpacer)) continue;
    QRgb fg, bg;
    colors(c, fg, bg);
    const qreal x = m_padding.left() + col * m_cellWidth;
    const int width = c.has(Cell::kWide) ? 2 : 1;

    // decorations
    const auto underline = c.underline();
    if (underline != vt::UnderlineStyle::none || c.has(Cell::kStrike) || c.has(Cell::kOverline)) {
      QRgb lineColor = fg;
      if (const vt::CellExtra* e = row.extra(c); e && e->underlineColor) lineColor = m_theme.resolve(e->underlineColor, fg);
      const qreal w = width * m_cellWidth;
      const qreal thick = std::max<qreal>(1, m_cellHeight / 16);
      paintUnderline(painter, underline, x, y + m_cellHeight, w, thick, QColor::fromRgba(lineColor));
      if (c.has(Cell::kStrike)) painter.fillRect(QRectF(x, y + m_cellHeight / 2, w, thick), QColor::fromRgba(fg));
      if (c.has(Cell::kOverline)) painter.fillRect(QRectF(x, y, w, thick), QColor::fromRgba(fg));
    }

    if (c.has(Cell::kBlink)) {
      m_blinkVisible = true;
      if (blinkHidden) continue;
    }
    const vt::CellExtra* extra = row.extra(c);
    const char32_t cp = extra ? (extra->text.empty() ? 0 : extra->text[0]) : (c.ch & Cell::kCodeMask);
    if (cp == 0 || cp == ' ' || c.has(Cell::kHidden)) continue;
    FontFace& f = face(c.ch);
    FaceGlyph glyph;
    if (!extra || extra->text.size() == 1) glyph = glyphFor(f, cp);
    if (glyph.font >= 0) {
      const QRawFont& font = f.fontAt(glyph.font);
      if (&font != runFont || fg != runColor) {
        flush();
        runFont = &font;
        runColor = fg;
      }
      glyphs.push_back(glyph.glyph);
      positions.push_back(QPointF(x, baseline));
      continue;
    }
    // clusters with combining marks, and characters no font of the list has (drawn by the
    // system's own fallback)
    flush();
    const std::u32string_view text = extra ? std::u32string_view(extra->text) : std::u32string_view(&cp, 1);
    painter.setPen(QColor::fromRgba(fg));
    for (const QGlyphRun& run : shapedText(f, text).runs) painter.drawGlyphRun(QPointF(x, baseline), run);
  }
  flush();
}

// ---- Keyboard -------------------------------------------------------------------------------

bool TerminalView::focusNextPrevChild(bool) { return false; }  // Tab belongs to the program

void TerminalView::keyPressEvent(QKeyEvent* event) {
  if (!m_terminal) return QAbstractScrollArea::keyPressEvent(event);
  using vt::Key;
  if (m_windowKeys && m_windowKeys(*event)) {
    event->ignore();  // goes up to the window
    return;
  }
  const Qt::KeyboardModifiers qmods = event->modifiers();
#ifdef Q_OS_MACOS
  if (qmods & Qt::ControlModifier) {  // Command: shortcuts of the pane and the window
    event->ignore();
    return;
  }
#endif
  uint8_t mods = keyModifiers(qmods);
  const int qkey = event->key();

  // Shift with the page keys scrolls the view instead of reaching the program.
  if ((qmods & Qt::ShiftModifier) && (qkey == Qt::Key_PageUp || qkey == Qt::Key_PageDown)) {
    int step = verticalScrollBar()->pageStep();
    verticalScrollBar()->setValue(verticalScrollBar()->value() + (qkey == Qt::Key_PageUp ? -step : step));
    return;
  }

  Key key = Key::character;
  switch (qkey) {
    case Qt::Key_Up: key = Key::up; break;
    case Qt::Key_Down: key = Key::down; break;
    case Qt::Key_Left: key = Key::left; break;
    case Qt::Key_Right: key = Key::right; break;
    case Qt::Key_Home: key = Key::home; break;
    case Qt::Key_End: key = Key::end; break;
    case Qt::Key_PageUp: key = Key::pageUp; break;
    case Qt::Key_PageDown: key = Key::pageDown; break;
    case Qt::Key_Insert: key = Key::insert; break;
    case Qt::Key_Delete: key = Key::del; break;
    case Qt::Key_Return: case Qt::Key_Enter: key = Key::enter; break;
    case Qt::Key_Tab: key = Key::tab; break;
    case Qt::Key_Backtab: key = Key::tab; mods |= vt::mods::kShift; break;
    case Qt::Key_Backspace: key = Key::backspace; break;
    case Qt::Key_Escape: key = Key::escape; break;
    default:
      if (qkey >= Qt::Key_F1 && qkey <= Qt::Key_F12) key = static_cast<Key>(static_cast<int>(Key::f1) + qkey - Qt::Key_F1);
      break;
  }
  std::string text;
  if (key == Key::character) {
    if ((mods & vt::mods::kCtrl) && qkey >= 0x20 && qkey < 0x7F) {
      text = std::string(1, static_cast<char>(qkey >= 'A' && qkey <= 'Z' ? qkey - 'A' + 'a' : qkey));
    } else {
      text = event->text().toStdString();
      // Qt's text already carries Ctrl and Alt in some layouts; keep printable text only
      if (!text.empty() && static_cast<unsigned char>(text[0]) < 0x20) text.clear();
    }
    if (text.empty()) {
      QAbstractScrollArea::keyPressEvent(event);
      return;
    }
  }
  m_terminal->sendKey(key, mods, text);
  scrollToBottom();
  event->accept();
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event) {
  if (!m_terminal) return;
  const QString text = event->commitString();
  if (!text.isEmpty()) {
    m_terminal->sendText(text.toStdString());
    scrollToBottom();
  }
  event->accept();
}

void TerminalView::focusInEvent(QFocusEvent* event) {
  if (m_terminal) m_terminal->sendFocus(true);
  viewport()->update();
  QAbstractScrollArea::focusInEvent(event);
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
  if (m_terminal) m_terminal->sendFocus(false);
  viewport()->update();
  QAbstractScrollArea::focusOutEvent(event);
}

void TerminalView::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  fitTerminal();
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::OtherFocusReason);  // a read-only view takes none
}

void TerminalView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  fitTerminal();
}

// ---- Mouse ----------------------------------------------------------------------------------

bool TerminalView::sendMouseReport(QMouseEvent* event, vt::MouseEvent::Type type) {
  if (!m_terminal) return true;  // nothing to select or report once detached
  if (m_terminal->mouseTracking() == vt::MouseTracking::none || (event->modifiers() & Qt::ShiftModifier)) return false;
  if (!m_follow) return false;  // reports are about the screen, not the scrollback
  const int button = type == vt::MouseEvent::Type::move ? heldButton(event->buttons()) : mouseButton(event->button());
  const vt::MouseEvent e = mouseEventAt(event->position(), type, button, event->modifiers());
  // Motion is reported when the pointer enters another cell, not for every pixel it moves.
  const std::pair<int, int> cell{e.row, e.col};
  if (type == vt::MouseEvent::Type::move && cell == m_lastReportedCell) return true;
  m_lastReportedCell = cell;
  m_terminal->sendMouse(e);
  return true;
}

vt::MouseEvent TerminalView::mouseEventAt(QPointF pos, vt::MouseEvent::Type type, int button,
                                          Qt::KeyboardModifiers modifiers) const {
  const vt::Point cell = cellAt(pos.toPoint());
  vt::MouseEvent e;
  e.type = type;
  e.button = button;
  e.col = cell.col;
  e.row = static_cast<int>(cell.line - m_terminal->screenTop());
  e.modifiers = keyModifiers(modifiers);
  return e;
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
  if (!m_terminal) return;
  if (event->button() == Qt::RightButton && m_terminal->mouseTracking() == vt::MouseTracking::none) {
    event->ignore();  // the pane's context menu
    return;
  }
  setFocus(Qt::MouseFocusReason);
  if (sendMouseReport(event, vt::MouseEvent::Type::press)) return;
  if (event->button() != Qt::LeftButton || !m_controller) return;
  const vt::Point cell = cellAt(event->position().toPoint());
  const bool triple = m_sinceDoubleClick.isValid() &&
                      m_sinceDoubleClick.elapsed() < QApplication::styleHints()->mouseDoubleClickInterval();
  m_sinceDoubleClick.invalidate();
  if (triple) {
    m_controller->startSelection(cell, vt::SelectionMode::line);
    m_selecting = true;
  } else if ((event->modifiers() & Qt::ShiftModifier) && m_controller->hasSelection()) {
    m_controller->extendSelection(cell);
    m_selecting = true;
  } else {
    // a click without a drag selects nothing: the selection starts with the first move
    m_controller->clearSelection();
    m_pressedCell = cell;
    m_selecting = true;
  }
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (sendMouseReport(event, vt::MouseEvent::Type::press)) return;
  if (event->button() != Qt::LeftButton || !m_controller) return;
  m_controller->startSelection(cellAt(event->position().toPoint()), vt::SelectionMode::word);
  m_sinceDoubleClick.start();
  m_selecting = true;
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
  // a drag that began as a selection stays one until the button is released
  if (!m_selecting && sendMouseReport(event, vt::MouseEvent::Type::move)) return;
  if (!m_selecting || !(event->buttons() & Qt::LeftButton) || !m_controller) return;
  const vt::Point cell = cellAt(event->position().toPoint());
  if (!m_controller->hasSelection()) {
    m_controller->startSelection(m_pressedCell, vt::SelectionMode::character);
  }
  m_controller->extendSelection(cell);
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_selecting && sendMouseReport(event, vt::MouseEvent::Type::release)) return;
  m_selecting = false;
}

void TerminalView::wheelEvent(QWheelEvent* event) {
  if (!m_terminal) return;
  const int notches = event->angleDelta().y() / 120;
  if (notches == 0) return;
  const bool up = notches > 0;
  const bool bypass = event->modifiers() & Qt::ShiftModifier;
  if (m_terminal->mouseTracking() != vt::MouseTracking::none && !bypass && m_follow) {
    const vt::MouseEvent e = mouseEventAt(
        event->position(), up ? vt::MouseEvent::Type::wheelUp : vt::MouseEvent::Type::wheelDown, -1, event->modifiers());
    for (int i = 0; i < std::abs(notches); ++i) m_terminal->sendMouse(e);
  } else if (m_terminal->alternateScreen() && !bypass) {
    // full-screen programs without mouse support scroll with the arrow keys
    for (int i = 0; i < 3 * std::abs(notches); ++i) m_terminal->sendKey(up ? vt::Key::up : vt::Key::down, 0);
  } else {
    verticalScrollBar()->setValue(verticalScrollBar()->value() - 3 * notches);
  }
  event->accept();
}

}  // namespace pylon
