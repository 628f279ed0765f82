#include "terminal/terminal.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>

#include "terminal/char_class.h"
#include "terminal/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pylon::vt {

namespace {

// DEC special graphics for 0x5F-0x7E (line drawing and a few symbols).
constexpr char32_t kDecGraphics[32] = {
    0x0020, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

bool isRegionalIndicator(char32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
constexpr char32_t kVariationSelector16 = 0xFE0F;  // asks for the emoji presentation

// A joined code point that makes a one-cell cluster two cells wide (the width rule in
// terminal.h): the second regional indicator of a flag, or the emoji presentation selector after
// a pictographic character or a keycap base.
bool makesClusterWide(std::u32string_view cluster, char32_t joined) {
  if (isRegionalIndicator(joined)) return isRegionalIndicator(cluster[0]);
  if (joined != kVariationSelector16) return false;
  const char32_t base = cluster[0];
  if (base == '#' || base == '*' || (base >= '0' && base <= '9')) return true;
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(base))->boundclass ==
         UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
}

// Writes cells for `n` ASCII characters in one style: the innermost loop of printing text.
void fillAsciiCells(Cell* out, const char* s, size_t n, uint32_t attrs, uint32_t fg, uint32_t bg) {
  size_t i = 0;
#if defined(__SSE2__)
  // Four cells are 48 bytes: three stores of the style words with the characters merged in.
  static_assert(sizeof(Cell) == 12);
  const __m128i zero = _mm_setzero_si128();
  const __m128i attrVec = _mm_set1_epi32(static_cast<int>(attrs));
  const __m128i p0 = _mm_setr_epi32(0, static_cast<int>(fg), static_cast<int>(bg), 0);
  const __m128i p1 = _mm_setr_epi32(static_cast<int>(fg), static_cast<int>(bg), 0, static_cast<int>(fg));
  const __m128i p2 = _mm_setr_epi32(static_cast<int>(bg), 0, static_cast<int>(fg), static_cast<int>(bg));
  const __m128i m0 = _mm_setr_epi32(-1, 0, 0, -1);
  const __m128i m1 = _mm_setr_epi32(0, 0, -1, 0);
  const __m128i m2 = _mm_setr_epi32(0, -1, 0, 0);
  auto* dst = reinterpret_cast<char*>(out);
  for (; i + 4 <= n; i += 4) {
    int32_t four;
    std::memcpy(&four, s + i, 4);
    __m128i c = _mm_cvtsi32_si128(four);
    c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(c, zero), zero);  // 4 bytes to 4 words
    const __m128i a = _mm_or_si128(c, attrVec);
    const __m128i v0 = _mm_or_si128(p0, _mm_and_si128(_mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 0, 0)), m0));
    const __m128i v1 = _mm_or_si128(p1, _mm_and_si128(_mm_shuffle_epi32(a, _MM_SHUFFLE(2, 2, 2, 2)), m1));
    const __m128i v2 = _mm_or_si128(p2, _mm_and_si128(_mm_shuffle_epi32(a, _MM_SHUFFLE(3, 3, 3, 3)), m2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 12), v0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 12 + 16), v1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 12 + 32), v2);
  }
#endif
  for (; i < n; ++i) out[i] = Cell{attrs | static_cast<unsigned char>(s[i]), fg, bg};
}

void trimTrailingSpaces(std::string& s, size_t from) {
  size_t n = s.size();
  while (n > from && s[n - 1] == ' ') --n;
  s.resize(n);
}

const Row& emptyRow() {
  static const Row row;
  return row;
}

}  // namespace

Terminal::Terminal(int cols, int rows, size_t scrollbackLines)
    : m_cols(std::clamp(cols, 1, kMaxCols)), m_rows(std::clamp(rows, 1, kMaxRows)), m_scrollback(scrollbackLines) {
  m_mainGrid.reset(m_cols, m_rows, Cell{});
  m_altGrid.reset(m_cols, m_rows, Cell{});
  m_marginBottom = m_rows - 1;
  m_marginRight = m_cols - 1;
  m_dirty.assign(static_cast<size_t>(m_rows), 1);
  resetTabStops();
}

Terminal::~Terminal() = default;

// ---- Host side ------------------------------------------------------------------------------

void Terminal::write(std::string_view bytes) {
  ++m_generation;
  const int64_t firstBefore = m_lineBase;
  m_parser.feed(bytes);
  if (m_lineBase != firstBefore) linesLeft();
  if (m_titleChanged) {
    m_titleChanged = false;
    if (onTitle) onTitle(m_title);
  }
  if (m_cwdChanged) {
    m_cwdChanged = false;
    if (onCwdReport) onCwdReport(m_cwd);
  }
  if (m_bell) {
    m_bell = false;
    if (onBell) onBell();
  }
  if (onDamage) onDamage();
}

void Terminal::linesLeft() {
  m_shellMarks.dropBefore(m_lineBase);
  for (BufferObserver* o : m_observers) o->linesDropped();
}

void Terminal::reply(std::string bytes) {
  if (onOutput) onOutput(std::move(bytes));
}

void Terminal::reset() {
  ++m_generation;
  ++m_layoutGeneration;
  hardReset();
  m_lineBase += static_cast<int64_t>(m_scrollback.size());
  m_scrollback.clear();
  m_parser.reset();
  m_shellMarks.clear();
  for (BufferObserver* o : m_observers) o->linesDropped();
  if (onDamage) onDamage();
}

void Terminal::setScrollbackLimit(size_t lines) {
  const size_t dropped = m_scrollback.setCapacity(lines);
  if (dropped == 0) return;
  ++m_generation;
  m_lineBase += static_cast<int64_t>(dropped);
  m_allDirty = true;
  linesLeft();
  if (onDamage) onDamage();
}

std::string Terminal::encodeKey(Key key, uint8_t modifiers, std::string_view text) const {
  return vt::encodeKey(m_input, key, modifiers, text);
}
std::string Terminal::encodeMouse(const MouseEvent& event) const { return vt::encodeMouse(m_input, event); }
std::string Terminal::encodePaste(std::string_view text) const { return vt::encodePaste(m_input, text); }

void Terminal::sendKey(Key key, uint8_t modifiers, std::string_view text) {
  std::string bytes = encodeKey(key, modifiers, text);
  if (!bytes.empty()) reply(std::move(bytes));
}
void Terminal::sendMouse(const MouseEvent& event) {
  std::string bytes = encodeMouse(event);
  if (!bytes.empty()) reply(std::move(bytes));
}
void Terminal::sendFocus(bool focused) {
  std::string bytes = encodeFocus(m_input, focused);
  if (!bytes.empty()) reply(std::move(bytes));
}
void Terminal::paste(std::string_view text) {
  std::string bytes = encodePaste(text);
  if (!bytes.empty()) reply(std::move(bytes));
}
void Terminal::sendText(std::string_view text) {
  if (!text.empty()) reply(std::string(text));
}

// ---- Reading --------------------------------------------------------------------------------

const Row& Terminal::line(int64_t absLine) const {
  if (absLine < m_lineBase) return emptyRow();
  int64_t top = screenTop();
  if (absLine < top) return m_scrollback.at(static_cast<size_t>(absLine - m_lineBase));
  if (absLine < top + m_rows) return grid().row(static_cast<int>(absLine - top));
  return emptyRow();
}

std::string Terminal::screenLineText(int row) const {
  std::string s;
  const Row& r = grid().row(row);
  r.appendText(s, 0, r.cells.size());
  trimTrailingSpaces(s, 0);
  return s;
}

std::string Terminal::bufferText() const {
  // up to the last row with something on it; empty rows after it are not part of the text
  int64_t last = endLine() - 1;
  while (last >= m_lineBase && line(last).usedLength() == 0) --last;
  if (last < m_lineBase) return {};
  return rangeText(Point{m_lineBase, 0}, Point{last, m_cols});
}

std::string Terminal::rangeText(Point from, Point to) const {
  if (to < from) std::swap(from, to);
  from.line = std::max(from.line, m_lineBase);
  to.line = std::min(to.line, endLine() - 1);
  std::string out;
  size_t lineStart = 0;  // where the text of the current (possibly wrapped) line begins
  for (int64_t n = from.line; n <= to.line; ++n) {
    const Row& r = line(n);
    size_t begin = n == from.line ? static_cast<size_t>(std::max(from.col, 0)) : 0;
    if (begin > 0 && begin < r.cells.size() && r.cells[begin].has(Cell::kSpacer)) --begin;
    size_t end = n == to.line ? static_cast<size_t>(std::max(to.col, -1) + 1) : r.cells.size();
    if (begin < end) r.appendText(out, begin, end);
    const bool continues = r.wrapped && end >= r.cells.size();
    // Blanks at the end of a line are not text, even when they began on a row it wrapped from;
    // blanks followed by more text are.
    if (!continues && end >= r.usedLength()) trimTrailingSpaces(out, lineStart);
    if (n != to.line && !continues) {
      out.push_back('\n');
      lineStart = out.size();
    }
  }
  return out;
}

Point Terminal::cellAtTextIndex(int64_t firstLine, size_t index) const {
  size_t seen = 0;
  for (int64_t n = std::max(firstLine, m_lineBase); n < endLine(); ++n) {
    const Row& r = line(n);
    for (size_t c = 0; c < r.cells.size(); ++c) {
      const Cell& cell = r.cells[c];
      if (cell.has(Cell::kSpacer)) continue;
      const CellExtra* e = r.extra(cell);
      const size_t count = e && !e->text.empty() ? e->text.size() : 1;
      if (index < seen + count) return Point{n, static_cast<int>(c)};
      seen += count;
    }
    if (!r.wrapped) return Point{n, static_cast<int>(std::min<size_t>(r.cells.size(), static_cast<size_t>(m_cols - 1)))};
  }
  return Point{endLine() - 1, m_cols - 1};
}

std::string Terminal::hyperlink(uint32_t id) const {
  if (id == 0 || m_links.empty()) return {};
  size_t slot = (id - 1) % kMaxHyperlinks;
  if (slot >= m_linkIds.size() || m_linkIds[slot] != id) return {};
  return m_links[slot];
}

CursorState Terminal::cursor() const {
  return CursorState{m_cursor.col, m_cursor.row, m_cursorVisible, m_cursorBlink, m_cursorShape};
}

void Terminal::clearDamage() {
  std::fill(m_dirty.begin(), m_dirty.end(), 0);
  m_allDirty = false;
}

void Terminal::addObserver(BufferObserver* observer) { m_observers.push_back(observer); }
void Terminal::removeObserver(BufferObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

// ---- Printing -------------------------------------------------------------------------------

void Terminal::printAscii(const char* s, size_t n) {
  if (m_insert || m_cursor.charsets.translates() || m_cursor.link || m_cursor.underlineColor) {
    for (size_t i = 0; i < n; ++i) print(static_cast<unsigned char>(s[i]));
    return;
  }
  const uint32_t attrs = m_cursor.style.ch & Cell::kAttrMask;
  const uint32_t fg = m_cursor.style.fg;
  const uint32_t bg = m_cursor.style.bg;
  const char last = s[n - 1];
  while (n > 0) {
    wrapIfPending();
    Row& r = cursorRow();
    const int col = m_cursor.col;
    const int edge = rightEdge(col);
    const size_t k = std::min(n, static_cast<size_t>(edge - col));
    Cell* cell = r.cells.data() + col;
    // the run may start on the right half or end on the left half of a wide character
    if (cell[0].has(Cell::kWide | Cell::kSpacer)) clearWideAt(r, col);
    if (cell[k - 1].has(Cell::kWide | Cell::kSpacer)) clearWideAt(r, col + static_cast<int>(k) - 1);
    fillAsciiCells(cell, s, k, attrs, fg, bg);
    r.touch(static_cast<size_t>(col) + k);
    markDirty(m_cursor.row);
    m_lastRow = m_cursor.row;
    m_lastCol = col + static_cast<int>(k) - 1;
    s += k;
    n -= k;
    int next = col + static_cast<int>(k);
    if (next >= edge) {
      next = edge - 1;
      if (m_autowrap) {
        m_cursor.pendingWrap = true;
      } else if (n > 0) {
        // without autowrap the rest lands on the last column, the final character staying
        cell[k - 1] = Cell{attrs | static_cast<unsigned char>(last), fg, bg};
        n = 0;
      }
    }
    m_cursor.col = next;
  }
  m_lastCp = static_cast<unsigned char>(last);
  m_repeatCp = m_lastCp;
  m_graphemeState = 0;
}

void Terminal::print(char32_t cp) {
  if (m_cursor.charsets.translates()) cp = mapCharset(cp);
  const uint8_t props = chars::of(cp);
  const chars::Join join = cp < 0x300 ? chars::Join::starts : chars::quickJoin(props, classBefore());
  if (join == chars::Join::extends && m_lastRow >= 0 && m_lastCp != 0) {
    appendToLastCluster(cp);
    m_graphemeState = UTF8PROC_BOUNDCLASS_EXTEND;
    m_repeatCp = 0;  // REP after a combining mark repeats nothing
    return;
  }
  if (join == chars::Join::starts) {
    m_graphemeState = chars::boundClass(props);
  } else if (joinToPrevious(cp)) {
    m_repeatCp = 0;
    return;
  }
  const int width = chars::width(props);
  if (width <= 0) {  // a zero-width character with nothing to attach to
    m_repeatCp = 0;
    return;
  }
  printCluster(cp, width);
  m_lastCp = cp;
  m_repeatCp = cp;
}

int Terminal::classBefore() const {
  // The break state holds the class of the last code point printed, or a class of its own in
  // the middle of an emoji sequence or a flag; 0 (start) stands for the last code point's class.
  return m_graphemeState != 0 ? m_graphemeState : chars::boundClass(chars::of(m_lastCp));
}

size_t Terminal::printUtf8(const char* text, size_t length) {
  // Charsets, insert mode and cells that carry a link or an underline colour take the general way.
  if (m_cursor.charsets.translates() || m_insert || m_cursor.link || m_cursor.underlineColor) return 0;
  const chars::Lookup table = chars::lookup();
  const uint32_t attrs = m_cursor.style.ch & Cell::kAttrMask;
  uint64_t colours;  // fg and bg as they lie in a cell, stored in one go
  static_assert(offsetof(Cell, bg) == offsetof(Cell, fg) + 4);
  std::memcpy(&colours, &m_cursor.style.fg, 8);
  int before = classBefore();
  char32_t prev = 0;  // the last code point taken (none yet)
  const char* p = text;
  const char* const end = text + length;
  const char* const fourLeft = length >= 4 ? end - 3 : text;  // before it, four bytes can be read
  // One pass for each row the text reaches: the row and the cell the next character goes to are
  // kept at hand while the characters go on it, and the cursor written back when the row is left.
  for (bool again = true; again && p < end;) {
    again = false;
    const int row = m_cursor.row;
    Row& r = grid().row(row);
    Cell* const rowStart = r.cells.data();
    const int edge = rightEdge(m_cursor.col);
    Cell* const edgeCell = rowStart + edge;
    // Cells from here on were blank when the pass began, and printing only moves right: no wide
    // character there to cut in half.
    Cell* const blankCell = rowStart + std::min<int>(r.blankFrom, edge);
    // The next cell to write; the edge itself while the wrap is pending.
    Cell* cell = m_cursor.pendingWrap ? edgeCell : rowStart + m_cursor.col;
    Cell* passStart = cell;
    Cell* last = nullptr;  // the cell of the last cluster written in this pass
    bool atEdge = false;   // stopped by a character past the edge
    // Writes back what the loop kept at hand.
    auto flush = [&] {
      if (cell != passStart) {
        if (cell == edgeCell) {
          m_cursor.col = edge - 1;
          m_cursor.pendingWrap = m_autowrap;
        } else {
          m_cursor.col = static_cast<int>(cell - rowStart);
          m_cursor.pendingWrap = false;
        }
        r.touch(static_cast<size_t>(cell - rowStart));
        markDirty(row);
      }
      if (last) {
        m_lastRow = row;
        m_lastCol = static_cast<int>(last - rowStart);
        m_lastCp = prev;
        m_repeatCp = before == UTF8PROC_BOUNDCLASS_EXTEND ? 0 : prev;  // nothing to repeat after a mark
      }
      passStart = cell;
      last = nullptr;
    };
    while (p < end) {
      // The next code point, decoded where it is (the parser goes on where this stops).
      const auto b = static_cast<uint8_t>(*p);
      if (utf8::isPrintableAscii(b)) {
        // A long stretch of ASCII goes to printAscii (looked for where a stretch begins).
        if (prev - 0x20 >= 0x5F && utf8::longAsciiAhead(p, end)) break;
        if (cell == edgeCell) {
          atEdge = true;
          break;
        }
        // A short stretch is printed here, a cell for each character, without the table or the
        // cluster rules (ASCII starts a cluster after anything).
        const char* q = p;
        do {
          if (cell < blankCell && cell->has(Cell::kWide | Cell::kSpacer)) {
            clearWideUnder(r, static_cast<int>(cell - rowStart), 1);
          }
          cell->ch = attrs | static_cast<uint8_t>(*q);
          std::memcpy(&cell->fg, &colours, 8);
          ++cell;
          ++q;
        } while (q < end && cell < edgeCell && utf8::isPrintableAscii(static_cast<uint8_t>(*q)));
        last = cell - 1;
        prev = static_cast<uint8_t>(q[-1]);
        before = chars::boundClass(chars::kPrintableAscii);
        p = q;
        continue;
      }
      // Any other character: p moves past it at once (and back where printing stops at it).
      char32_t cp;
      size_t len = p < fourLeft ? utf8::decodeLead(b, p, cp) : 0;
      if (len == 0) [[unlikely]] {  // near the end, a C1 control, or not a character
        const char* next = utf8::decodeWhole(p, end, cp);
        if (!next) break;
        len = static_cast<size_t>(next - p);
        if (cp < 0xA0) {  // U+0080-U+009F show nothing (as the parser drops them)
          p = next;
          continue;
        }
      }
      p += len;
      const uint8_t props = table.of(cp);
      // quickJoin, with Latin text (below U+0300) starting a cluster after anything
      if (cp < 0x300 || chars::quickJoin(props, before) == chars::Join::starts) {
        const int width = chars::width(props);
        if (cell + width > edgeCell) {  // the wrap, or a wide character that does not fit
          atEdge = cell == edgeCell;
          p -= len;
          break;
        }
        if (cell < blankCell && ((cell[0].ch | cell[width - 1].ch) & (Cell::kWide | Cell::kSpacer))) {
          clearWideUnder(r, static_cast<int>(cell - rowStart), width);
        }
        // The right half first, then the character: a one-cell character overwrites the right half.
        Cell* const right = cell + width - 1;
        right->ch = attrs | Cell::kSpacer;
        std::memcpy(&right->fg, &colours, 8);
        cell->ch = attrs | (static_cast<uint32_t>(width) << 20 & Cell::kWide) | static_cast<uint32_t>(cp);
        std::memcpy(&cell->fg, &colours, 8);
        last = cell;
        cell += width;
      } else {
        const bool extends = chars::boundClass(props) == UTF8PROC_BOUNDCLASS_EXTEND &&
                             !(chars::detail::kTakesNoPlainMark >> before & 1);
        if (extends && last && cp != kVariationSelector16) {
          // A mark on a character of this pass: it joins the cell's cluster, and (not being the
          // emoji presentation selector) leaves its width alone.
          CellExtra& e = last->has(Cell::kExtra) ? (*r.extras)[last->ch & Cell::kCodeMask]
                                                 : r.extraFor(static_cast<size_t>(last - rowStart));
          e.text.push_back(cp);  // past the most a cell keeps, dropped
        } else if (extends && (last || (m_lastRow >= 0 && m_lastCp != 0))) {
          // Joining may widen the cluster, which moves the cursor: it sees everything as it is.
          flush();
          appendToLastCluster(cp);
          m_repeatCp = 0;
          prev = cp;
          before = chars::boundClass(props);
          if (m_cursor.row != row) {  // the cluster moved to the next line
            again = true;
            break;
          }
          cell = passStart = m_cursor.pendingWrap ? edgeCell : rowStart + m_cursor.col;
          continue;
        } else {
          p -= len;
          break;
        }
      }
      // What the break rules would hold after this code point (quickJoin answers only where
      // that is its class).
      before = chars::boundClass(props);
      prev = cp;
    }
    if (again) continue;
    flush();
    // At the edge: with the wrap pending, the text goes on at the start of the next line;
    // without autowrap, over the last column.
    if (atEdge && (m_cursor.pendingWrap || !m_autowrap)) {
      wrapIfPending();
      again = true;
    }
  }
  if (prev != 0) m_graphemeState = before;
  return static_cast<size_t>(p - text);
}

void Terminal::clearWideUnder(Row& r, int col, int width) {
  if (r.cells[static_cast<size_t>(col)].has(Cell::kWide | Cell::kSpacer)) clearWideAt(r, col);
  if (width == 2 && r.cells[static_cast<size_t>(col + 1)].has(Cell::kWide | Cell::kSpacer)) clearWideAt(r, col + 1);
}

char32_t Terminal::mapCharset(char32_t cp) {
  Charsets& cs = m_cursor.charsets;
  const Charset set = cs.sets[cs.single >= 0 ? cs.single : cs.gl];
  cs.single = -1;  // a single shift lasts one character, whatever it is
  switch (set) {
    case Charset::decGraphics:
      return cp >= 0x5F && cp <= 0x7E ? kDecGraphics[cp - 0x5F] : cp;
    case Charset::british:
      return cp == '#' ? 0x00A3 : cp;
    case Charset::ascii:
      break;
  }
  return cp;
}

bool Terminal::joinToPrevious(char32_t cp) {
  if (m_lastRow < 0 || m_lastCp == 0) {
    m_graphemeState = 0;
    return false;
  }
  if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(m_lastCp), static_cast<utf8proc_int32_t>(cp),
                                       &m_graphemeState)) {
    return false;
  }
  appendToLastCluster(cp);
  return true;
}

void Terminal::appendToLastCluster(char32_t cp) {
  m_lastCp = cp;
  Row& r = grid().row(m_lastRow);
  if (m_lastCol >= static_cast<int>(r.cells.size()) || r.cells[m_lastCol].has(Cell::kSpacer)) return;
  CellExtra& e = r.extraFor(static_cast<size_t>(m_lastCol));
  e.text.push_back(cp);  // past the most a cell keeps, dropped
  markDirty(m_lastRow);
  if (!r.cells[static_cast<size_t>(m_lastCol)].has(Cell::kWide) && makesClusterWide(e.text, cp)) widenLastCluster();
}

void Terminal::widenLastCluster() {
  Row& r = grid().row(m_lastRow);
  const int col = m_lastCol;
  const bool cursorAfter = m_cursor.row == m_lastRow && m_cursor.col == col + 1 && !m_cursor.pendingWrap;
  if (col + 1 < rightEdge(col)) {
    // Room on the right: the cluster takes the next cell as well, and the cursor moves past it.
    if (r.cells[static_cast<size_t>(col + 1)].has(Cell::kWide | Cell::kSpacer)) clearWideAt(r, col + 1);
    Cell& c = r.cells[static_cast<size_t>(col)];
    c.ch |= Cell::kWide;
    Cell spacer = c;
    spacer.ch = (c.ch & Cell::kAttrMask) | Cell::kSpacer;
    r.cells[static_cast<size_t>(col + 1)] = spacer;
    r.touch(static_cast<size_t>(col) + 2);
    if (cursorAfter) cursorForwardAfterPrint(col + 2);
    return;
  }
  // In the last column with the wrap pending: the cluster moves to the next line, as a wide
  // character that does not fit. Without autowrap it stays one cell wide.
  if (!(m_cursor.pendingWrap && m_cursor.row == m_lastRow && m_cursor.col == col)) return;
  const Cluster text = r.extra(r.cells[static_cast<size_t>(col)])->text;
  r.cells[static_cast<size_t>(col)] = Cell{Cell::kSpacer, 0, blank().bg};
  printCluster(text[0], 2);
  grid().row(m_lastRow).extraFor(static_cast<size_t>(m_lastCol)).text = text;
}

void Terminal::cursorForwardAfterPrint(int next) {
  const int edge = rightEdge(m_cursor.col);
  if (next >= edge) {
    next = edge - 1;
    m_cursor.pendingWrap = m_autowrap;
  }
  m_cursor.col = next;
}

void Terminal::wrapIfPending() {
  if (!m_cursor.pendingWrap) return;
  m_cursor.pendingWrap = false;
  // A line wrapped between margins is not one line of text across the screen.
  if (!hasLeftRightMargins()) cursorRow().wrapped = true;
  m_cursor.col = m_cursor.col <= m_marginRight ? m_marginLeft : 0;
  index();
}

void Terminal::clearWideAt(Row& r, int col) {
  if (col < 0 || col >= m_cols) return;
  Cell& c = r.cells[static_cast<size_t>(col)];
  if (!c.has(Cell::kSpacer | Cell::kWide)) return;
  r.touch(static_cast<size_t>(col) + 2);  // the blanks written may carry a background
  if (c.has(Cell::kSpacer) && col > 0 && r.cells[static_cast<size_t>(col - 1)].has(Cell::kWide)) {
    r.cells[static_cast<size_t>(col - 1)] = blank();
    c = blank();
  } else if (c.has(Cell::kWide) && col + 1 < m_cols) {
    r.cells[static_cast<size_t>(col + 1)] = blank();
    c = blank();
  }
}

void Terminal::writeCell(Row& r, int col, char32_t cp, uint32_t flags) {
  Cell c = m_cursor.style;
  c.ch = (c.ch & Cell::kAttrMask) | flags | static_cast<uint32_t>(cp);
  r.cells[static_cast<size_t>(col)] = c;
  r.touch(static_cast<size_t>(col) + 1);
  if (m_cursor.link || m_cursor.underlineColor) {
    CellExtra& e = r.extraFor(static_cast<size_t>(col));
    e.link = m_cursor.link;
    e.underlineColor = m_cursor.underlineColor;
  }
}

void Terminal::printCluster(char32_t cp, int width) {
  wrapIfPending();
  const int edge = rightEdge(m_cursor.col);
  if (width == 2 && edge - (m_cursor.col <= m_marginRight ? m_marginLeft : 0) < 2) width = 1;
  if (width == 2 && m_cursor.col == edge - 1) {
    if (m_autowrap) {
      // The character does not fit: the last cell stays empty and the line wraps.
      Row& r = cursorRow();
      clearWideAt(r, m_cursor.col);
      r.cells[static_cast<size_t>(m_cursor.col)] = Cell{Cell::kSpacer, 0, blank().bg};
      r.touch(static_cast<size_t>(m_cursor.col) + 1);
      markDirty(m_cursor.row);
      if (!hasLeftRightMargins()) r.wrapped = true;
      m_cursor.col = m_cursor.col <= m_marginRight ? m_marginLeft : 0;
      index();
    } else {
      m_cursor.col = edge - 2;
    }
  }
  if (m_insert) insertCells(width);
  Row& r = cursorRow();
  const int col = m_cursor.col;
  if (r.cells[static_cast<size_t>(col)].has(Cell::kWide | Cell::kSpacer)) clearWideAt(r, col);
  if (width == 2) {
    if (r.cells[static_cast<size_t>(col + 1)].has(Cell::kWide | Cell::kSpacer)) clearWideAt(r, col + 1);
    writeCell(r, col, cp, Cell::kWide);
    Cell spacer = m_cursor.style;
    spacer.ch = (spacer.ch & Cell::kAttrMask) | Cell::kSpacer;
    r.cells[static_cast<size_t>(col + 1)] = spacer;
    r.touch(static_cast<size_t>(col) + 2);
  } else {
    writeCell(r, col, cp, 0);
  }
  markDirty(m_cursor.row);
  m_lastRow = m_cursor.row;
  m_lastCol = col;
  cursorForwardAfterPrint(col + width);
}

void Terminal::repeatLast(char32_t cp, int n) {
  if (cp == 0) return;
  n = std::min(n, m_cols * m_rows);
  if (cp < 0x80) {
    std::string run(static_cast<size_t>(n), static_cast<char>(cp));
    printAscii(run.data(), run.size());
    return;
  }
  const int width = chars::width(chars::of(cp));
  for (int i = 0; i < n; ++i) printCluster(cp, width);
}

// ---- Controls -------------------------------------------------------------------------------

void Terminal::execute(uint8_t control) {
  m_lastRow = -1;
  m_repeatCp = 0;
  switch (control) {
    case 0x07: m_bell = true; break;
    case 0x08: backspace(); break;
    case 0x09: tab(1); break;
    case 0x0A: case 0x0B: case 0x0C: lineFeed(); break;
    case 0x0D: carriageReturn(); break;
    case 0x0E: m_cursor.charsets.gl = 1; break;
    case 0x0F: m_cursor.charsets.gl = 0; break;
    default: break;
  }
}

void Terminal::carriageReturn() {
  m_cursor.col = m_cursor.col >= m_marginLeft ? m_marginLeft : 0;
  m_cursor.pendingWrap = false;
}

void Terminal::lineFeed() {
  index();
  if (m_input.newlineMode) carriageReturn();
}

void Terminal::index() {
  m_cursor.pendingWrap = false;
  if (m_cursor.row == m_marginBottom) {
    scrollUp(1);
  } else if (m_cursor.row < m_rows - 1) {
    ++m_cursor.row;
  }
}

void Terminal::reverseIndex() {
  m_cursor.pendingWrap = false;
  if (m_cursor.row == m_marginTop) {
    scrollDown(1);
  } else if (m_cursor.row > 0) {
    --m_cursor.row;
  }
}

void Terminal::backspace() {
  m_cursor.pendingWrap = false;
  if (m_cursor.col > 0 && m_cursor.col != m_marginLeft) --m_cursor.col;
}

void Terminal::tab(int count) {
  // With a wrap pending the cursor is on the last column already: a tab leaves the wrap pending
  // so the next character still goes to the next line.
  if (m_cursor.pendingWrap) return;
  int col = m_cursor.col;
  const int last = rightEdge(col) - 1;
  while (count-- > 0 && col < last) {
    ++col;
    while (col < last && !m_tabStops[static_cast<size_t>(col)]) ++col;
  }
  m_cursor.col = col;
}

void Terminal::backTab(int count) {
  m_cursor.pendingWrap = false;
  int col = m_cursor.col;
  const int first = col >= m_marginLeft ? m_marginLeft : 0;
  while (count-- > 0 && col > first) {
    --col;
    while (col > first && !m_tabStops[static_cast<size_t>(col)]) --col;
  }
  m_cursor.col = col;
}

void Terminal::resetTabStops() {
  m_tabStops.assign(static_cast<size_t>(m_cols), 0);
  for (int c = 8; c < m_cols; c += 8) m_tabStops[static_cast<size_t>(c)] = 1;
}

void Terminal::cursorTo(int row, int col) {
  m_cursor.row = std::clamp(row, 0, m_rows - 1);
  m_cursor.col = std::clamp(col, 0, m_cols - 1);
  m_cursor.pendingWrap = false;
}

void Terminal::cursorToOrigin(int row, int col) {
  if (m_cursor.originMode) {
    row = std::clamp(row + m_marginTop, m_marginTop, m_marginBottom);
    col = std::clamp(col + m_marginLeft, m_marginLeft, m_marginRight);
  }
  cursorTo(row, col);
}

void Terminal::cursorUp(int n) {
  int top = m_cursor.row >= m_marginTop ? m_marginTop : 0;
  cursorTo(std::max(top, m_cursor.row - n), m_cursor.col);
}

void Terminal::cursorDown(int n) {
  int bottom = m_cursor.row <= m_marginBottom ? m_marginBottom : m_rows - 1;
  cursorTo(std::min(bottom, m_cursor.row + n), m_cursor.col);
}

void Terminal::cursorForward(int n) { cursorTo(m_cursor.row, std::min(m_cursor.col + n, rightEdge(m_cursor.col) - 1)); }

void Terminal::cursorBackward(int n) {
  const int first = m_cursor.col >= m_marginLeft ? m_marginLeft : 0;
  cursorTo(m_cursor.row, std::max(m_cursor.col - n, first));
}

// ---- Scrolling and editing ------------------------------------------------------------------

void Terminal::shiftRowsUp(int top, int bottom, int n) {
  if (hasLeftRightMargins()) {
    shiftColumnsUp(top, bottom, n);
    return;
  }
  n = std::clamp(n, 0, bottom - top + 1);
  Grid& g = grid();
  for (int i = 0; i < n; ++i) {
    for (int y = top; y < bottom; ++y) std::swap(g.row(y), g.row(y + 1));
    g.row(bottom).reset(static_cast<size_t>(m_cols), blank());
  }
  m_allDirty = true;
}

void Terminal::shiftRowsDown(int top, int bottom, int n) {
  if (hasLeftRightMargins()) {
    shiftColumnsDown(top, bottom, n);
    return;
  }
  n = std::clamp(n, 0, bottom - top + 1);
  Grid& g = grid();
  for (int i = 0; i < n; ++i) {
    for (int y = bottom; y > top; --y) std::swap(g.row(y), g.row(y - 1));
    g.row(top).reset(static_cast<size_t>(m_cols), blank());
  }
  m_allDirty = true;
}

void Terminal::splitWideAtMargins(Row& r) {
  // A wide character cut by a margin cannot move with only one of its halves.
  if (r.cells[static_cast<size_t>(m_marginLeft)].has(Cell::kSpacer)) clearWideAt(r, m_marginLeft);
  if (r.cells[static_cast<size_t>(m_marginRight)].has(Cell::kWide)) clearWideAt(r, m_marginRight);
}

void Terminal::shiftColumnsUp(int top, int bottom, int n) {
  n = std::clamp(n, 0, bottom - top + 1);
  Grid& g = grid();
  for (int y = top; y <= bottom; ++y) splitWideAtMargins(g.row(y));
  for (int y = top; y + n <= bottom; ++y) {
    Row& to = g.row(y);
    const Row& from = g.row(y + n);
    for (int c = m_marginLeft; c <= m_marginRight; ++c) to.copyCell(static_cast<size_t>(c), from, static_cast<size_t>(c));
  }
  for (int y = bottom - n + 1; y <= bottom; ++y) eraseRow(y, m_marginLeft, m_marginRight + 1);
  m_allDirty = true;
}

void Terminal::shiftColumnsDown(int top, int bottom, int n) {
  n = std::clamp(n, 0, bottom - top + 1);
  Grid& g = grid();
  for (int y = top; y <= bottom; ++y) splitWideAtMargins(g.row(y));
  for (int y = bottom; y - n >= top; --y) {
    Row& to = g.row(y);
    const Row& from = g.row(y - n);
    for (int c = m_marginLeft; c <= m_marginRight; ++c) to.copyCell(static_cast<size_t>(c), from, static_cast<size_t>(c));
  }
  for (int y = top; y < top + n; ++y) eraseRow(y, m_marginLeft, m_marginRight + 1);
  m_allDirty = true;
}

void Terminal::scrollUp(int n) {
  if (m_marginTop != 0 || m_marginBottom != m_rows - 1 || hasLeftRightMargins()) {
    shiftRowsUp(m_marginTop, m_marginBottom, n);
    return;
  }
  // The whole screen scrolls: the top line goes to the scrollback and its row is reused.
  n = std::clamp(n, 0, m_rows);
  Grid& g = grid();
  for (int i = 0; i < n; ++i) {
    Row& r = g.row(0);
    const size_t used = r.usedLength();  // everything after it is already blank
    if (!m_alternate && m_scrollback.push(r, used)) ++m_lineBase;
    r.clearFront(used, blank());
    g.rotateUp();
  }
  m_allDirty = true;
}

void Terminal::scrollDown(int n) { shiftRowsDown(m_marginTop, m_marginBottom, n); }

void Terminal::insertLines(int n) {
  if (m_cursor.row < m_marginTop || m_cursor.row > m_marginBottom) return;
  if (!insideLeftRightMargins(m_cursor.col)) return;
  shiftRowsDown(m_cursor.row, m_marginBottom, n);
  m_cursor.col = m_marginLeft;
  m_cursor.pendingWrap = false;
}

void Terminal::deleteLines(int n) {
  if (m_cursor.row < m_marginTop || m_cursor.row > m_marginBottom) return;
  if (!insideLeftRightMargins(m_cursor.col)) return;
  // Deleting never feeds the scrollback, even with the whole screen as the region.
  shiftRowsUp(m_cursor.row, m_marginBottom, n);
  m_cursor.col = m_marginLeft;
  m_cursor.pendingWrap = false;
}

void Terminal::insertCells(int n) {
  Row& r = cursorRow();
  const int col = m_cursor.col;
  if (hasLeftRightMargins() && !insideLeftRightMargins(col)) return;
  const int edge = rightEdge(col);
  n = std::clamp(n, 0, edge - col);
  clearWideAt(r, col);
  if (edge < m_cols && r.cells[static_cast<size_t>(edge - 1)].has(Cell::kWide)) clearWideAt(r, edge - 1);
  r.touchAll();
  auto cells = r.cells.begin();
  std::move_backward(cells + col, cells + (edge - n), cells + edge);
  std::fill(cells + col, cells + col + n, blank());
  if (r.cells[static_cast<size_t>(edge - 1)].has(Cell::kWide)) r.cells[static_cast<size_t>(edge - 1)] = blank();
  markDirty(m_cursor.row);
  m_cursor.pendingWrap = false;
}

void Terminal::deleteCells(int n) {
  Row& r = cursorRow();
  const int col = m_cursor.col;
  if (hasLeftRightMargins() && !insideLeftRightMargins(col)) return;
  const int edge = rightEdge(col);
  n = std::clamp(n, 0, edge - col);
  clearWideAt(r, col);
  if (col + n < edge && r.cells[static_cast<size_t>(col + n)].has(Cell::kSpacer)) {
    r.cells[static_cast<size_t>(col + n)] = blank();
  }
  if (edge < m_cols && r.cells[static_cast<size_t>(edge - 1)].has(Cell::kWide)) clearWideAt(r, edge - 1);
  r.touchAll();
  auto cells = r.cells.begin();
  std::move(cells + col + n, cells + edge, cells + col);
  std::fill(cells + (edge - n), cells + edge, blank());
  markDirty(m_cursor.row);
  m_cursor.pendingWrap = false;
}

void Terminal::eraseRow(int row, int from, int to) {
  from = std::clamp(from, 0, m_cols);
  to = std::clamp(to, 0, m_cols);
  if (from >= to) return;
  Row& r = grid().row(row);
  clearWideAt(r, from);
  clearWideAt(r, to - 1);
  std::fill(r.cells.begin() + from, r.cells.begin() + to, blank());
  if (!blank().isBlank()) r.touchAll();
  if (from == 0 && to == m_cols && r.extras) r.extras.reset();
  markDirty(row);
}

void Terminal::eraseCells(int n) {
  eraseRow(m_cursor.row, m_cursor.col, m_cursor.col + std::max(n, 1));
  m_cursor.pendingWrap = false;
}

void Terminal::eraseInLine(int mode) {
  switch (mode) {
    case 0:
      eraseRow(m_cursor.row, m_cursor.col, m_cols);
      cursorRow().wrapped = false;
      break;
    case 1:
      eraseRow(m_cursor.row, 0, m_cursor.col + 1);
      break;
    case 2:
      eraseRow(m_cursor.row, 0, m_cols);
      cursorRow().wrapped = false;
      break;
    default:
      return;
  }
  m_cursor.pendingWrap = false;
}

void Terminal::eraseInDisplay(int mode) {
  switch (mode) {
    case 0:
      eraseInLine(0);
      for (int y = m_cursor.row + 1; y < m_rows; ++y) {
        eraseRow(y, 0, m_cols);
        grid().row(y).wrapped = false;
      }
      break;
    case 1:
      for (int y = 0; y < m_cursor.row; ++y) {
        eraseRow(y, 0, m_cols);
        grid().row(y).wrapped = false;
      }
      eraseInLine(1);
      break;
    case 2:
      for (int y = 0; y < m_rows; ++y) {
        eraseRow(y, 0, m_cols);
        grid().row(y).wrapped = false;
      }
      break;
    case 3:
      m_lineBase += static_cast<int64_t>(m_scrollback.size());
      m_scrollback.clear();
      m_allDirty = true;
      break;
    default:
      break;
  }
}

void Terminal::setMargins(int top, int bottom) {
  // top and bottom are 1-based, 0 for "not given"
  int t = top > 0 ? top - 1 : 0;
  int b = bottom > 0 ? std::min(bottom, m_rows) - 1 : m_rows - 1;
  if (t >= b) return;
  m_marginTop = t;
  m_marginBottom = b;
  cursorToOrigin(0, 0);
}

void Terminal::setLeftRightMargins(int left, int right) {
  // left and right are 1-based, 0 for "not given"
  int l = left > 0 ? left - 1 : 0;
  int r = right > 0 ? std::min(right, m_cols) - 1 : m_cols - 1;
  if (l >= r) return;
  m_marginLeft = l;
  m_marginRight = r;
  cursorToOrigin(0, 0);
}

void Terminal::saveCursor() { m_saved[m_alternate ? 1 : 0] = m_cursor; }

void Terminal::restoreCursor() {
  m_cursor = m_saved[m_alternate ? 1 : 0];
  m_cursor.row = std::clamp(m_cursor.row, 0, m_rows - 1);
  m_cursor.col = std::clamp(m_cursor.col, 0, m_cols - 1);
}

void Terminal::switchScreen(bool alternate, bool clear) {
  if (alternate != m_alternate) {
    m_alternate = alternate;
    m_allDirty = true;
  }
  if (alternate && clear) m_altGrid.reset(m_cols, m_rows, blank());
}

void Terminal::columnMode() {
  // The window keeps its width (132-column switching is off), but what programs expect of the
  // switch happens: a clear screen, the cursor home and no margins.
  m_marginTop = 0;
  m_marginBottom = m_rows - 1;
  resetLeftRightMargins();
  cursorTo(0, 0);
  eraseInDisplay(2);
  m_allDirty = true;
}

void Terminal::screenAlignment() {
  m_marginTop = 0;
  m_marginBottom = m_rows - 1;
  resetLeftRightMargins();
  Cell e{'E', 0, 0};
  for (int y = 0; y < m_rows; ++y) {
    Row& r = grid().row(y);
    r.reset(static_cast<size_t>(m_cols), e);
  }
  cursorTo(0, 0);
  m_allDirty = true;
}

void Terminal::softReset() {
  m_insert = false;
  m_autowrap = true;
  m_cursorVisible = true;
  m_input.applicationCursor = false;
  m_input.applicationKeypad = false;
  m_marginTop = 0;
  m_marginBottom = m_rows - 1;
  resetLeftRightMargins();
  m_cursor.originMode = false;
  m_cursor.style = Cell{};
  m_cursor.link = 0;
  m_cursor.underlineColor = 0;
  m_cursor.charsets = Charsets{};
  m_cursor.pendingWrap = false;
  m_saved[m_alternate ? 1 : 0] = Cursor{};
}

void Terminal::hardReset() {
  m_alternate = false;
  m_cursor = Cursor{};
  m_saved[0] = m_saved[1] = Cursor{};
  m_mainGrid.reset(m_cols, m_rows, Cell{});
  m_altGrid.reset(m_cols, m_rows, Cell{});
  m_marginTop = 0;
  m_marginBottom = m_rows - 1;
  resetLeftRightMargins();
  m_leftRightMarginMode = false;
  resetTabStops();
  m_input = InputModes{};
  m_autowrap = true;
  m_insert = false;
  m_reverseVideo = false;
  m_cursorVisible = true;
  m_cursorBlink = false;
  m_cursorShape = CursorShape::block;
  m_synchronized = false;
  m_lastRow = -1;
  m_repeatCp = 0;
  m_allDirty = true;
}

// ---- Escape and control sequences -----------------------------------------------------------

void Terminal::escDispatch(char intermediate, char final) {
  m_lastRow = -1;
  m_repeatCp = 0;
  if (intermediate == 0) {
    switch (final) {
      case '7': saveCursor(); break;
      case '8': restoreCursor(); break;
      case 'D': index(); break;
      case 'E': carriageReturn(); index(); break;
      case 'H': m_tabStops[static_cast<size_t>(m_cursor.col)] = 1; break;
      case 'M': reverseIndex(); break;
      case 'c': hardReset(); break;
      case '=': m_input.applicationKeypad = true; break;
      case '>': m_input.applicationKeypad = false; break;
      case 'n': m_cursor.charsets.gl = 2; break;       // LS2
      case 'o': m_cursor.charsets.gl = 3; break;       // LS3
      case 'N': m_cursor.charsets.single = 2; break;   // SS2
      case 'O': m_cursor.charsets.single = 3; break;   // SS3
      default: break;  // ST and the rest
    }
    return;
  }
  if (intermediate == '#' && final == '8') {
    screenAlignment();
    return;
  }
  if (intermediate >= '(' && intermediate <= '+') {
    // 94-character sets for G0-G3: DEC special graphics, UK; anything else counts as ASCII
    const Charset set = final == '0' ? Charset::decGraphics : final == 'A' ? Charset::british : Charset::ascii;
    m_cursor.charsets.sets[intermediate - '('] = set;
  }
}

namespace {
// Sequences that neither move the cursor nor change a cell: a combining mark after them still
// joins the character printed before them.
bool keepsLastCell(const CsiSequence& seq) {
  if (seq.prefix == '>' || seq.prefix == '=') return true;  // queries and keyboard modes
  if (seq.intermediate == '$' && seq.final == 'p') return true;  // mode reports
  if (seq.intermediate == ' ' && seq.final == 'q') return true;  // cursor style
  if (seq.intermediate != 0) return false;
  if (seq.prefix == '?') return seq.final == 'n';
  return seq.prefix == 0 && (seq.final == 'm' || seq.final == 'c' || seq.final == 'n');
}
}  // namespace

void Terminal::csiDispatch(const CsiSequence& seq) {
  // SGR first: it is most of what colourful output sends, and it keeps the last cell.
  if (seq.final == 'm' && seq.prefix == 0 && seq.intermediate == 0) {
    m_repeatCp = 0;
    setGraphicRendition(seq.params);
    return;
  }
  if (!keepsLastCell(seq)) m_lastRow = -1;
  // REP acts only right after a printed character; every sequence, REP included, ends that.
  const char32_t repeatCp = m_repeatCp;
  m_repeatCp = 0;
  const CsiParams& p = seq.params;
  if (seq.prefix == '?') {
    if (seq.intermediate == 0 && (seq.final == 'h' || seq.final == 'l')) {
      for (int i = 0; i < p.count; ++i) setPrivateMode(p.raw(i), seq.final == 'h');
    } else if (seq.intermediate == '$' && seq.final == 'p') {
      int mode = p.raw(0);
      reply("\x1b[?" + std::to_string(mode) + ";" + std::to_string(privateModeState(mode)) + "$y");
    } else if (seq.intermediate == 0 && seq.final == 'n') {
      deviceStatusReport(p.raw(0), true);
    } else if (seq.intermediate == 0 && seq.final == 'J') {
      eraseInDisplay(p.raw(0));
    } else if (seq.intermediate == 0 && seq.final == 'K') {
      eraseInLine(p.raw(0));
    }
    return;
  }
  if (seq.prefix == '=') {
    if (seq.final == 'c' && seq.intermediate == 0 && p.raw(0) == 0) reply("\x1bP!|00000000\x1b\\");  // DA3
    return;
  }
  if (seq.prefix == '>') {
    if (seq.final == 'c' && seq.intermediate == 0 && p.raw(0) == 0) reply("\x1b[>1;10;0c");
    return;  // modifyOtherKeys, keyboard protocol queries and the like: not supported
  }
  if (seq.prefix != 0) return;

  if (seq.intermediate == ' ') {
    if (seq.final == 'q') {
      int shape = p.raw(0);
      if (shape > 6) return;
      m_cursorBlink = shape == 0 || shape % 2 == 1;
      m_cursorShape = shape <= 2 ? CursorShape::block : shape <= 4 ? CursorShape::underline : CursorShape::bar;
      markDirty(m_cursor.row);
    }
    return;
  }
  if (seq.intermediate == '!') {
    if (seq.final == 'p') softReset();
    return;
  }
  if (seq.intermediate == '$') {
    if (seq.final == 'p') {
      int mode = p.raw(0);
      int state = mode == 4 ? (m_insert ? 1 : 2) : mode == 20 ? (m_input.newlineMode ? 1 : 2) : 0;
      reply("\x1b[" + std::to_string(mode) + ";" + std::to_string(state) + "$y");
    }
    return;
  }
  if (seq.intermediate != 0) return;

  switch (seq.final) {
    case '@': insertCells(p.get(0, 1)); break;
    case 'A': cursorUp(p.get(0, 1)); break;
    case 'B': case 'e': cursorDown(p.get(0, 1)); break;
    case 'C': case 'a': cursorForward(p.get(0, 1)); break;
    case 'D': cursorBackward(p.get(0, 1)); break;
    case 'E': cursorDown(p.get(0, 1)); carriageReturn(); break;
    case 'F': cursorUp(p.get(0, 1)); carriageReturn(); break;
    case 'G': case '`': cursorTo(m_cursor.row, p.get(0, 1) - 1); break;
    case 'H': case 'f': cursorToOrigin(p.get(0, 1) - 1, p.get(1, 1) - 1); break;
    case 'I': tab(p.get(0, 1)); break;
    case 'J': eraseInDisplay(p.raw(0)); break;
    case 'K': eraseInLine(p.raw(0)); break;
    case 'L': insertLines(p.get(0, 1)); break;
    case 'M': deleteLines(p.get(0, 1)); break;
    case 'P': deleteCells(p.get(0, 1)); break;
    case 'S': scrollUp(p.get(0, 1)); break;
    case 'T': if (p.count <= 1) scrollDown(p.get(0, 1)); break;  // with more it is mouse tracking
    case 'X': eraseCells(p.get(0, 1)); break;
    case 'Z': backTab(p.get(0, 1)); break;
    case 'b': repeatLast(repeatCp, p.get(0, 1)); break;
    case 'c': if (p.raw(0) == 0) reply("\x1b[?62;22c"); break;
    case 'd': cursorToOrigin(p.get(0, 1) - 1, m_cursor.col); break;
    case 'g':
      if (p.raw(0) == 0) {
        m_tabStops[static_cast<size_t>(m_cursor.col)] = 0;
      } else if (p.raw(0) == 3) {
        std::fill(m_tabStops.begin(), m_tabStops.end(), 0);
      }
      break;
    case 'h': case 'l':
      for (int i = 0; i < p.count; ++i) setMode(p.raw(i), seq.final == 'h');
      break;
    case 'n': deviceStatusReport(p.raw(0), false); break;
    case 'r': setMargins(p.raw(0), p.raw(1)); break;
    case 's':
      if (m_leftRightMarginMode) {
        setLeftRightMargins(p.raw(0), p.raw(1));
      } else {
        saveCursor();
      }
      break;
    case 'x':  // DECREQTPARM: unsolicited reports are never sent, so both forms answer alike
      if (p.raw(0) <= 1) reply("\x1b[" + std::to_string(p.raw(0) + 2) + ";1;1;128;128;1;0x");
      break;
    case 'u': restoreCursor(); break;
    default: break;  // window operations (t) and everything else: ignored
  }
}

void Terminal::setMode(int mode, bool on) {
  if (mode == 4) m_insert = on;
  if (mode == 20) m_input.newlineMode = on;
}

void Terminal::setPrivateMode(int mode, bool on) {
  auto tracking = [&](MouseTracking t) {
    if (on) {
      m_input.mouse = t;
    } else if (m_input.mouse == t) {
      m_input.mouse = MouseTracking::none;
    }
  };
  auto mouseEncoding = [&](MouseEncoding e) {
    if (on) {
      m_input.mouseEncoding = e;
    } else if (m_input.mouseEncoding == e) {
      m_input.mouseEncoding = MouseEncoding::normal;
    }
  };
  switch (mode) {
    case 1: m_input.applicationCursor = on; break;
    case 3: columnMode(); break;
    case 5:
      m_reverseVideo = on;
      m_allDirty = true;
      break;
    case 6:
      m_cursor.originMode = on;
      cursorToOrigin(0, 0);
      break;
    case 7: m_autowrap = on; if (!on) m_cursor.pendingWrap = false; break;
    case 12: m_cursorBlink = on; break;
    case 25: m_cursorVisible = on; markDirty(m_cursor.row); break;
    case 9: tracking(MouseTracking::x10); break;
    case 66: m_input.applicationKeypad = on; break;
    case 1000: tracking(MouseTracking::normal); break;
    case 1002: tracking(MouseTracking::buttonEvent); break;
    case 1003: tracking(MouseTracking::anyEvent); break;
    case 1004: m_input.focusEvents = on; break;
    case 1005: mouseEncoding(MouseEncoding::utf8); break;
    case 1006: mouseEncoding(MouseEncoding::sgr); break;
    case 1015: mouseEncoding(MouseEncoding::urxvt); break;
    case 69:
      m_leftRightMarginMode = on;
      if (!on) resetLeftRightMargins();
      break;
    case 47: switchScreen(on, false); break;
    case 1047:
      if (!on && m_alternate) m_altGrid.reset(m_cols, m_rows, blank());
      switchScreen(on, false);
      break;
    case 1048:
      if (on) {
        saveCursor();
      } else {
        restoreCursor();
      }
      break;
    case 1049:
      if (on) {
        if (!m_alternate) saveCursor();
        switchScreen(true, true);
      } else if (m_alternate) {
        switchScreen(false, false);
        restoreCursor();
      }
      break;
    case 2004: m_input.bracketedPaste = on; break;
    case 2026: m_synchronized = on; break;
    default: break;
  }
}

int Terminal::privateModeState(int mode) const {
  auto state = [](bool on) { return on ? 1 : 2; };
  switch (mode) {
    case 1: return state(m_input.applicationCursor);
    case 3: return 4;  // never switches to 132 columns
    case 5: return state(m_reverseVideo);
    case 6: return state(m_cursor.originMode);
    case 7: return state(m_autowrap);
    case 12: return state(m_cursorBlink);
    case 25: return state(m_cursorVisible);
    case 9: return state(m_input.mouse == MouseTracking::x10);
    case 66: return state(m_input.applicationKeypad);
    case 1000: return state(m_input.mouse == MouseTracking::normal);
    case 1002: return state(m_input.mouse == MouseTracking::buttonEvent);
    case 1003: return state(m_input.mouse == MouseTracking::anyEvent);
    case 1004: return state(m_input.focusEvents);
    case 1005: return state(m_input.mouseEncoding == MouseEncoding::utf8);
    case 1006: return state(m_input.mouseEncoding == MouseEncoding::sgr);
    case 1015: return state(m_input.mouseEncoding == MouseEncoding::urxvt);
    case 69: return state(m_leftRightMarginMode);
    case 47: case 1047: case 1049: return state(m_alternate);
    case 2004: return state(m_input.bracketedPaste);
    case 2026: return state(m_synchronized);
    default: return 0;
  }
}

void Terminal::deviceStatusReport(int which, bool decPrivate) {
  if (which == 5 && !decPrivate) {
    reply("\x1b[0n");
  } else if (which == 6) {
    int row = m_cursor.row - (m_cursor.originMode ? m_marginTop : 0);
    reply(std::string(decPrivate ? "\x1b[?" : "\x1b[") + std::to_string(row + 1) + ";" +
          std::to_string(m_cursor.col + 1) + "R");
  }
}

void Terminal::dcsDispatch(const CsiSequence& header, std::string_view data) {
  if (header.prefix == 0 && header.params.count == 0 && header.intermediate == '$' && header.final == 'q') {
    requestStatusString(data);
  }
  // Everything else (sixel, terminfo queries, ...) is dropped.
}

void Terminal::requestStatusString(std::string_view request) {
  std::string body;
  if (request == "m") {
    body = graphicRenditionReport() + "m";
  } else if (request == "r") {
    body = std::to_string(m_marginTop + 1) + ";" + std::to_string(m_marginBottom + 1) + "r";
  } else if (request == "s") {
    body = std::to_string(m_marginLeft + 1) + ";" + std::to_string(m_marginRight + 1) + "s";
  } else if (request == " q") {
    body = std::to_string(cursorStyleParam()) + " q";
  } else if (request == "\"p") {
    body = "62;1\"p";  // a VT220 with 7-bit controls, as device attributes say
  }
  // The reply holds only the terminal's own settings, never the text of the request.
  reply(body.empty() ? "\x1bP0$r\x1b\\" : "\x1bP1$r" + body + "\x1b\\");
}

int Terminal::cursorStyleParam() const {
  const int steady = m_cursorBlink ? 0 : 1;
  switch (m_cursorShape) {
    case CursorShape::block: return 1 + steady;
    case CursorShape::underline: return 3 + steady;
    case CursorShape::bar: return 5 + steady;
  }
  return 1;
}

namespace {
// A colour as SGR parameters: base + index for the first eight palette colours, bright + index
// for the next eight, else extended (38/48/58 ;5;n or ;2;r;g;b).
void appendColor(std::string& out, uint32_t c, int base, int bright, int extended) {
  if (color::isPalette(c)) {
    const uint32_t i = c & 0xFF;
    if (base && i < 8) {
      out += ";" + std::to_string(base + static_cast<int>(i));
    } else if (bright && i < 16) {
      out += ";" + std::to_string(bright + static_cast<int>(i) - 8);
    } else {
      out += ";" + std::to_string(extended) + ";5;" + std::to_string(i);
    }
  } else if (color::isRgb(c)) {
    out += ";" + std::to_string(extended) + ";2;" + std::to_string(c >> 16 & 0xFF) + ";" +
           std::to_string(c >> 8 & 0xFF) + ";" + std::to_string(c & 0xFF);
  }
}
}  // namespace

std::string Terminal::graphicRenditionReport() const {
  const Cell& s = m_cursor.style;
  std::string out = "0";
  auto flag = [&](uint32_t bit, const char* param) {
    if (s.has(bit)) out += param;
  };
  flag(Cell::kBold, ";1");
  flag(Cell::kFaint, ";2");
  flag(Cell::kItalic, ";3");
  switch (s.underline()) {
    case UnderlineStyle::none: break;
    case UnderlineStyle::single: out += ";4"; break;
    default: out += ";4:" + std::to_string(static_cast<int>(s.underline())); break;
  }
  flag(Cell::kBlink, ";5");
  flag(Cell::kInverse, ";7");
  flag(Cell::kHidden, ";8");
  flag(Cell::kStrike, ";9");
  flag(Cell::kOverline, ";53");
  appendColor(out, s.fgColor(), 30, 90, 38);
  appendColor(out, s.bgColor(), 40, 100, 48);
  appendColor(out, m_cursor.underlineColor, 0, 0, 58);
  return out;
}

void Terminal::setGraphicRendition(const CsiParams& p) {
  Cell& s = m_cursor.style;
  if (p.count == 0) {
    s = Cell{};
    m_cursor.underlineColor = 0;
    return;
  }
  // Reads an extended colour (38/48/58) starting at parameter i; returns the parameters used.
  auto extendedColor = [&](int i, uint32_t& out) -> int {
    int subs = 0;
    while (p.isSub(i + 1 + subs)) ++subs;
    if (subs > 0) {  // 38:5:n or 38:2:[colourspace:]r:g:b
      int kind = p.raw(i + 1);
      if (kind == 5 && subs >= 2) out = color::palette(p.raw(i + 2));
      if (kind == 2 && subs >= 4) {
        int first = subs >= 5 ? i + 3 : i + 2;
        out = color::rgb(p.raw(first), p.raw(first + 1), p.raw(first + 2));
      }
      return 1 + subs;
    }
    int kind = p.raw(i + 1);  // 38;5;n or 38;2;r;g;b
    if (kind == 5) {
      if (i + 2 < p.count) out = color::palette(p.raw(i + 2));
      return 3;
    }
    if (kind == 2) {
      if (i + 4 < p.count) out = color::rgb(p.raw(i + 2), p.raw(i + 3), p.raw(i + 4));
      return 5;
    }
    return 2;
  };
  auto setFg = [&](uint32_t c) { s.fg = (s.fg & ~color::kMask) | c; };
  auto setBg = [&](uint32_t c) { s.bg = (s.bg & ~color::kMask) | c; };
  auto setUnderline = [&](UnderlineStyle u) {
    s.fg = (s.fg & ~Cell::kUnderlineMask) | (static_cast<uint32_t>(u) << Cell::kUnderlineShift);
  };

  for (int i = 0; i < p.count;) {
    const int v = p.raw(i);
    int used = 1;
    while (p.isSub(i + used)) ++used;  // sub-parameters belong to this one
    switch (v) {
      case 0: s = Cell{}; m_cursor.underlineColor = 0; break;
      case 1: s.ch |= Cell::kBold; break;
      case 2: s.ch |= Cell::kFaint; break;
      case 3: s.ch |= Cell::kItalic; break;
      case 4: {
        int style = used > 1 ? p.raw(i + 1) : 1;
        setUnderline(style <= 5 ? static_cast<UnderlineStyle>(style) : UnderlineStyle::single);
        break;
      }
      case 5: case 6: s.ch |= Cell::kBlink; break;
      case 7: s.ch |= Cell::kInverse; break;
      case 8: s.ch |= Cell::kHidden; break;
      case 9: s.ch |= Cell::kStrike; break;
      case 21: setUnderline(UnderlineStyle::doubled); break;
      case 22: s.ch &= ~(Cell::kBold | Cell::kFaint); break;
      case 23: s.ch &= ~Cell::kItalic; break;
      case 24: setUnderline(UnderlineStyle::none); break;
      case 25: s.ch &= ~Cell::kBlink; break;
      case 27: s.ch &= ~Cell::kInverse; break;
      case 28: s.ch &= ~Cell::kHidden; break;
      case 29: s.ch &= ~Cell::kStrike; break;
      case 39: setFg(color::kDefault); break;
      case 49: setBg(color::kDefault); break;
      case 53: s.ch |= Cell::kOverline; break;
      case 55: s.ch &= ~Cell::kOverline; break;
      case 59: m_cursor.underlineColor = 0; break;
      case 38: case 48: case 58: {
        uint32_t c = 0;
        bool got = false;
        used = extendedColor(i, c);
        got = c != 0;
        if (got) {
          if (v == 38) setFg(c);
          if (v == 48) setBg(c);
          if (v == 58) m_cursor.underlineColor = c;
        }
        break;
      }
      default:
        if (v >= 30 && v <= 37) setFg(color::palette(static_cast<uint32_t>(v - 30)));
        else if (v >= 40 && v <= 47) setBg(color::palette(static_cast<uint32_t>(v - 40)));
        else if (v >= 90 && v <= 97) setFg(color::palette(static_cast<uint32_t>(v - 90 + 8)));
        else if (v >= 100 && v <= 107) setBg(color::palette(static_cast<uint32_t>(v - 100 + 8)));
        break;
    }
    i += used;
  }
}

// ---- OSC ------------------------------------------------------------------------------------

void Terminal::oscDispatch(std::string_view body) {
  size_t semi = body.find(';');
  if (semi == std::string_view::npos || semi > 5) return;
  std::string_view number = body.substr(0, semi);
  std::string_view rest = body.substr(semi + 1);
  if (number == "0" || number == "2") {
    setTitle(rest);
  } else if (number == "7") {
    m_cwd = std::string(rest);
    m_cwdChanged = true;
  } else if (number == "133") {
    // Shell marks belong to the main screen: a full-screen program's own screen has no prompts.
    if (!m_alternate && !rest.empty())
      m_shellMarks.mark(rest.front(), rest.substr(1), Point{screenTop() + m_cursor.row, m_cursor.col});
  } else if (number == "8") {
    size_t sep = rest.find(';');
    if (sep == std::string_view::npos) return;
    setHyperlink(rest.substr(0, sep), rest.substr(sep + 1));
  }
  // OSC 52 (clipboard), colour queries and the rest are ignored on purpose: a program must not
  // read the clipboard or make the terminal type text for it.
}

std::optional<std::string> Terminal::lastCommandOutput() const {
  const std::optional<ShellMarks::Range> range = m_shellMarks.lastOutput(m_cols);
  if (!range) return std::nullopt;
  if (range->empty() || range->from.line < firstLine()) return std::string();
  std::string text = rangeText(range->from, range->to);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

void Terminal::setTitle(std::string_view text) {
  std::string title;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    title.push_back(c);
  }
  if (title.size() > kMaxTitleLength) {
    size_t n = kMaxTitleLength;
    while (n > 0 && (static_cast<unsigned char>(title[n]) & 0xC0) == 0x80) --n;  // whole characters
    title.resize(n);
  }
  m_title = std::move(title);
  m_titleChanged = true;
}

void Terminal::setHyperlink(std::string_view, std::string_view uri) {
  if (uri.empty()) {
    m_cursor.link = 0;
    return;
  }
  std::string key(uri);
  if (auto it = m_linkByUri.find(key); it != m_linkByUri.end()) {
    m_cursor.link = it->second;
    return;
  }
  // A fixed number of slots; an old link's slot is reused and cells that still name the old id
  // simply lose their link.
  if (m_links.size() < kMaxHyperlinks) {
    m_links.emplace_back();
    m_linkIds.push_back(0);
  }
  size_t slot = m_nextLinkSlot;
  m_nextLinkSlot = (m_nextLinkSlot + 1) % kMaxHyperlinks;
  if (m_linkIds[slot] != 0) m_linkByUri.erase(m_links[slot]);
  uint32_t previous = m_linkIds[slot];
  uint32_t id = previous == 0 ? static_cast<uint32_t>(slot + 1) : previous + static_cast<uint32_t>(kMaxHyperlinks);
  m_links[slot] = key;
  m_linkIds[slot] = id;
  m_linkByUri.emplace(std::move(key), id);
  m_cursor.link = id;
}

}  // namespace pylon::vt
