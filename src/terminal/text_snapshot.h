// The text of a terminal's buffer as a search reads it, and the way back from text positions to
// the cells that show them.
//
//   TextSnapshot snap(terminal);
//   std::u16string_view all = snap.text();      // the lines joined by '\n', UTF-16
//   auto [first, last] = snap.cellsOf(line, start, end);   // cells of units [start, end)
//
// A line is a logical line: a row that wrapped is continued by the rows after it, as
// Terminal::bufferText() joins them. Positions count UTF-16 units (what regular expression
// engines over UTF-16 report); a wide character takes two cells but one unit, a character
// outside the Basic Multilingual Plane two units, a cell with combining marks one unit per mark
// more. The text is always valid UTF-16, so a reader may skip checking it.
//
// The snapshot reads the terminal again when mapping positions to cells: map before the
// terminal changes (the next write or resize).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/terminal.h"

namespace pylon::vt {

class TextSnapshot {
 public:
  explicit TextSnapshot(const Terminal& terminal);

  // Reads the buffer again after it changed. The text of lines that were wholly in the
  // scrollback is kept (such lines never change; they only leave from the front), so only
  // the screen and what scrolled off it since are read. After a resize or a reset everything
  // is read again.
  void update();

  const std::u16string& text() const { return m_text; }
  size_t lineCount() const { return m_lines.size(); }
  // Where each line begins in text(); a line ends where the next begins, less its '\n'.
  const std::vector<size_t>& lineStarts() const { return m_starts; }
  std::u16string_view line(size_t index) const;
  // The absolute buffer line of a text line's first row.
  int64_t firstRowOf(size_t index) const { return m_lines[index].firstRow; }

  // The first and the last cell (inclusive) of the text units [start, end) of a line; the last
  // cell of a wide character is its right half. A range that starts inside a cell (a combining
  // mark, half of a surrogate pair) takes that whole cell. Mapping the matches of a line in
  // increasing order walks each line once.
  std::pair<Point, Point> cellsOf(size_t line, size_t start, size_t end);

 private:
  struct Line {
    int64_t firstRow = 0;
    int64_t lastRow = 0;
    size_t length = 0;
    uint32_t rowWidth = 0;  // cells of each row but the last (simple lines only)
    bool simple = true;     // one unit per cell on every row: positions map by arithmetic
  };
  // A place in the walk over a line's cells: the cell at (row, col) begins at text unit `unit`.
  struct Cursor {
    size_t line = SIZE_MAX;
    int64_t row = 0;
    size_t col = 0;
    size_t unit = 0;
  };

  void readAll();
  // Reads the lines from row `from` to the last row with something on it.
  void readFrom(int64_t from);
  void appendLine(int64_t first, int64_t last);
  // Drops the lines from `index` on.
  void truncate(size_t index);
  Point cellAt(size_t line, size_t unit, bool last);

  const Terminal& m_terminal;
  std::u16string m_text;
  std::vector<Line> m_lines;
  std::vector<size_t> m_starts;
  Cursor m_cursor;
  uint64_t m_layout = 0;
  size_t m_final = 0;  // the first lines that lie wholly in the scrollback: they stay as read
};

}  // namespace pylon::vt
