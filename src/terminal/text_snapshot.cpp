#include "terminal/text_snapshot.h"

#include <algorithm>

namespace pylon::vt {

namespace {

constexpr uint32_t kUnusual = Cell::kSpacer | Cell::kExtra | Cell::kWide;

bool isAstral(char32_t cp) { return cp >= 0x10000 && cp <= 0x10FFFF; }

// Writes a code point as UTF-16 and returns the number of units (1 or 2). An empty cell reads
// as a blank; surrogates and values past Unicode cannot stand in UTF-16 and read as U+FFFD.
size_t encodeCodepoint(char32_t cp, char16_t* out) {
  if (cp == 0) {
    out[0] = u' ';
  } else if (isAstral(cp)) {
    cp -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    return 2;
  } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    out[0] = u'\uFFFD';
  } else {
    out[0] = static_cast<char16_t>(cp);
  }
  return 1;
}

// The text units of one cell, as appendCell writes them (0 for the right half of a wide
// character, which has no text of its own).
size_t unitsOf(const Row& r, const Cell& c) {
  if (c.has(Cell::kSpacer)) return 0;
  if (const CellExtra* e = r.extra(c)) {
    if (e->text.empty()) return 1;
    size_t n = 0;
    for (char32_t cp : e->text) n += isAstral(cp) ? 2 : 1;
    return n;
  }
  return isAstral(c.ch & Cell::kCodeMask) ? 2 : 1;
}

}  // namespace

TextSnapshot::TextSnapshot(const Terminal& terminal) : m_terminal(terminal) { readAll(); }

void TextSnapshot::readAll() {
  truncate(0);
  m_layout = m_terminal.layoutGeneration();
  const int64_t first = m_terminal.firstLine();
  m_text.reserve(static_cast<size_t>(m_terminal.endLine() - first) * (static_cast<size_t>(m_terminal.cols()) + 1));
  readFrom(first);
}

void TextSnapshot::readFrom(int64_t from) {
  // up to the last row with something on it, as bufferText() reads the buffer
  int64_t last = m_terminal.endLine() - 1;
  while (last >= from && m_terminal.line(last).usedLength() == 0) --last;
  for (int64_t n = from; n <= last;) {
    int64_t end = n;
    while (end < last && m_terminal.line(end).wrapped) ++end;
    appendLine(n, end);
    n = end + 1;
  }
  // Lines that end in the scrollback are final.
  const int64_t screenTop = m_terminal.screenTop();
  m_final = 0;
  while (m_final < m_lines.size() && m_lines[m_final].lastRow < screenTop &&
         !m_terminal.line(m_lines[m_final].lastRow).wrapped)
    ++m_final;
  m_cursor = Cursor{};
}

void TextSnapshot::truncate(size_t index) {
  if (index >= m_lines.size()) return;
  m_text.resize(index == 0 ? 0 : m_starts[index - 1] + m_lines[index - 1].length);
  m_lines.resize(index);
  m_starts.resize(index);
}

void TextSnapshot::update() {
  if (m_layout != m_terminal.layoutGeneration()) return readAll();
  const int64_t first = m_terminal.firstLine();
  truncate(m_final);
  // Lines that left the scrollback go from the front.
  size_t gone = 0;
  while (gone < m_lines.size() && m_lines[gone].firstRow < first) ++gone;
  if (gone > 0) {
    const size_t offset = gone < m_lines.size() ? m_starts[gone] : m_text.size();
    m_text.erase(0, offset);
    m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(gone));
    m_starts.erase(m_starts.begin(), m_starts.begin() + static_cast<std::ptrdiff_t>(gone));
    for (size_t& start : m_starts) start -= offset;
  }
  // The kept text must begin where the buffer does; a line cut in two by the front of the
  // scrollback is read anew.
  if (!m_lines.empty() && m_lines.front().firstRow != first) return readAll();
  readFrom(m_lines.empty() ? first : m_lines.back().lastRow + 1);
}

void TextSnapshot::appendLine(int64_t first, int64_t last) {
  if (!m_lines.empty()) m_text.push_back(u'\n');
  const size_t start = m_text.size();
  Line info;
  info.firstRow = first;
  info.lastRow = last;
  for (int64_t row = first; row <= last; ++row) {
    const Row& r = m_terminal.line(row);
    const size_t n = r.cells.size();
    if (row < last) {
      if (row == first) info.rowWidth = static_cast<uint32_t>(n);
      else if (n != info.rowWidth) info.simple = false;
    }
    // Written through a pointer into room made for the row: a cell takes at most two units,
    // except a cell with combining marks, which makes room of its own.
    size_t pos = m_text.size();
    m_text.resize(pos + 2 * n);
    char16_t* out = m_text.data();
    const Cell* cells = r.cells.data();
    for (size_t i = 0; i < n; ++i) {
      const uint32_t ch = cells[i].ch;
      const char32_t cp = ch & Cell::kCodeMask;
      if ((ch & kUnusual) == 0 && cp < 0xD800) {  // the common case: one unit, one cell
        out[pos++] = cp ? static_cast<char16_t>(cp) : u' ';
        continue;
      }
      info.simple = false;
      if (ch & Cell::kSpacer) continue;
      if (const CellExtra* e = r.extra(cells[i])) {
        m_text.resize(pos + 2 * e->text.size() + 2 * (n - i));
        out = m_text.data();
        if (e->text.empty()) out[pos++] = u' ';
        for (char32_t c : e->text) pos += encodeCodepoint(c, out + pos);
        continue;
      }
      pos += encodeCodepoint(cp, out + pos);
    }
    m_text.resize(pos);
  }
  // Blanks at the end of a line are not text.
  size_t end = m_text.size();
  while (end > start && m_text[end - 1] == u' ') --end;
  m_text.resize(end);
  info.length = end - start;
  m_starts.push_back(start);
  m_lines.push_back(info);
}

std::u16string_view TextSnapshot::line(size_t index) const {
  return std::u16string_view(m_text).substr(m_starts[index], m_lines[index].length);
}

std::pair<Point, Point> TextSnapshot::cellsOf(size_t line, size_t start, size_t end) {
  const Point first = cellAt(line, start, false);
  const Point last = cellAt(line, end > start ? end - 1 : start, true);
  return {first, last};
}

Point TextSnapshot::cellAt(size_t line, size_t unit, bool last) {
  const Line& info = m_lines[line];
  if (info.simple) {
    if (info.firstRow == info.lastRow || info.rowWidth == 0) return Point{info.firstRow, static_cast<int>(unit)};
    const size_t row = std::min<size_t>(unit / info.rowWidth, static_cast<size_t>(info.lastRow - info.firstRow));
    return Point{info.firstRow + static_cast<int64_t>(row), static_cast<int>(unit - row * info.rowWidth)};
  }
  // Walk the cells, going on from the last answer when it lies before this one.
  Cursor& cur = m_cursor;
  if (cur.line != line || unit < cur.unit) cur = Cursor{line, info.firstRow, 0, 0};
  for (;;) {
    const Row& r = m_terminal.line(cur.row);
    for (; cur.col < r.cells.size(); ++cur.col) {
      const Cell& c = r.cells[cur.col];
      const size_t units = unitsOf(r, c);
      if (units == 0) continue;
      if (unit < cur.unit + units) {
        const int col = static_cast<int>(cur.col) + (last && c.has(Cell::kWide) ? 1 : 0);
        return Point{cur.row, col};
      }
      cur.unit += units;
    }
    if (cur.row >= info.lastRow) break;
    ++cur.row;
    cur.col = 0;
  }
  // Past the text of the line (not reached by positions inside it).
  return Point{info.lastRow, std::max(0, static_cast<int>(m_terminal.line(info.lastRow).cells.size()) - 1)};
}

}  // namespace pylon::vt
