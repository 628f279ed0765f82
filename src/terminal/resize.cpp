// Resizing: the primary screen rewraps its lines to a new width (reflow) and keeps the cursor on
// its text; the alternate screen is cut or padded (its program redraws it).
#include <algorithm>

#include "terminal/terminal.h"

namespace pylon::vt {

void Terminal::resize(int cols, int rows) {
  cols = std::clamp(cols, 1, kMaxCols);
  rows = std::clamp(rows, 1, kMaxRows);
  if (cols == m_cols && rows == m_rows) return;
  ++m_generation;
  ++m_layoutGeneration;
  if (cols != m_cols) {
    reflow(cols, rows);
  } else {
    resizeRowsOnly(rows);
  }
  resizeAlternate(cols, rows);
  m_cols = cols;
  m_rows = rows;
  m_marginTop = 0;
  m_marginBottom = rows - 1;
  resetLeftRightMargins();
  resetTabStops();
  m_dirty.assign(static_cast<size_t>(rows), 1);
  m_allDirty = true;
  m_lastRow = -1;
  for (Cursor* c : {&m_cursor, &m_saved[0], &m_saved[1]}) {
    c->row = std::clamp(c->row, 0, rows - 1);
    c->col = std::clamp(c->col, 0, cols - 1);
  }
  for (BufferObserver* o : m_observers) o->pointsMoved();
  if (onResize) onResize(cols, rows);
  if (onDamage) onDamage();
}

void Terminal::resizeAlternate(int cols, int rows) {
  Cursor& cur = m_alternate ? m_cursor : m_saved[1];
  std::vector<Row> lines = m_altGrid.takeRows();
  if (static_cast<int>(lines.size()) > rows) {
    // keep the cursor's row on the screen: drop rows from the top only as far as needed
    int dropTop = std::clamp(cur.row - rows + 1, 0, static_cast<int>(lines.size()) - rows);
    lines.erase(lines.begin(), lines.begin() + dropTop);
    lines.resize(static_cast<size_t>(rows));
    cur.row -= dropTop;
  }
  while (static_cast<int>(lines.size()) < rows) {
    lines.emplace_back();
    lines.back().reset(static_cast<size_t>(cols), Cell{});
  }
  m_altGrid.assign(cols, std::move(lines));
}

void Terminal::resizeRowsOnly(int rows) {
  Cursor& cur = m_alternate ? m_saved[0] : m_cursor;
  std::vector<Row> lines = m_mainGrid.takeRows();
  if (static_cast<int>(lines.size()) > rows) {
    int excess = static_cast<int>(lines.size()) - rows;
    // empty rows below the cursor go first, then lines above it move into the scrollback
    while (excess > 0 && static_cast<int>(lines.size()) > cur.row + 1 && lines.back().usedLength() == 0) {
      lines.pop_back();
      --excess;
    }
    for (int i = 0; i < excess; ++i) {
      if (m_scrollback.push(lines[static_cast<size_t>(i)])) ++m_lineBase;
    }
    lines.erase(lines.begin(), lines.begin() + excess);
    cur.row = std::max(0, cur.row - excess);
  } else {
    int grow = rows - static_cast<int>(lines.size());
    int pull = std::min(grow, static_cast<int>(m_scrollback.size()));
    std::vector<Row> pulled;
    for (int i = 0; i < pull; ++i) pulled.push_back(m_scrollback.popNewest());
    std::reverse(pulled.begin(), pulled.end());
    lines.insert(lines.begin(), std::make_move_iterator(pulled.begin()), std::make_move_iterator(pulled.end()));
    cur.row += pull;
    while (static_cast<int>(lines.size()) < rows) {
      lines.emplace_back();
      lines.back().reset(static_cast<size_t>(m_cols), Cell{});
    }
  }
  m_mainGrid.assign(m_cols, std::move(lines));
}

void Terminal::reflow(int newCols, int newRows) {
  Cursor& cur = m_alternate ? m_saved[0] : m_cursor;
  const bool trackSaved = !m_alternate;
  const int64_t base = m_lineBase;
  const int64_t top = screenTop();

  // The points that must stay on their text: the cursor, the saved cursor, observers' points.
  // The cursor with a pending wrap stands just past the last column.
  Point cursorPoint{top + cur.row, cur.col + (cur.pendingWrap ? 1 : 0)};
  Point savedPoint{top + m_saved[0].row, m_saved[0].col};
  std::vector<Point*> points{&cursorPoint};
  if (trackSaved) points.push_back(&savedPoint);
  for (BufferObserver* o : m_observers) o->collectPoints(points);
  m_shellMarks.collectPoints(points);  // main-screen lines, reflowed also behind the alternate screen
  std::stable_sort(points.begin(), points.end(), [](const Point* a, const Point* b) { return *a < *b; });

  // The old lines: the scrollback, then the screen down to the cursor or the last used row.
  int lastRow = cur.row;
  for (int y = m_rows - 1; y > lastRow; --y) {
    const Row& r = m_mainGrid.row(y);
    if (r.usedLength() > 0 || r.wrapped) {
      lastRow = y;
      break;
    }
  }
  // Scrollback lines are decoded one at a time, so the rewrap never holds the whole history as
  // cells; the new rows are stored compactly as they are made.
  const size_t stored = m_scrollback.size();
  const size_t oldCount = stored + static_cast<size_t>(lastRow) + 1;
  std::vector<Row> screen = m_mainGrid.takeRows();
  Row decoded;
  auto oldRow = [&](size_t j) -> const Row& {
    if (j >= stored) return screen[j - stored];
    m_scrollback.decode(j, decoded);
    return decoded;
  };

  struct Mapped {
    Point* point;
    size_t offset;  // cell offset within its logical line
  };
  std::vector<Mapped> pending;
  std::vector<std::pair<Point*, size_t>> placed;  // point, index in `out`; col set directly
  // The new rows, in a scrollback of their own without a limit: `out` in the steps below.
  Scrollback out(SIZE_MAX);
  Row logical;
  Row piece;  // one new row, before it is stored
  std::vector<size_t> breaks;  // start offsets of the new rows of one logical line
  size_t pi = 0;
  while (pi < points.size() && points[pi]->line < base) ++pi;  // already gone: left alone

  for (size_t i = 0; i < oldCount;) {
    logical.cells.clear();
    logical.extras.reset();
    pending.clear();
    size_t j = i;
    for (;; ++j) {
      const Row& r = oldRow(j);
      const size_t rowStart = logical.cells.size();
      const int64_t abs = base + static_cast<int64_t>(j);
      while (pi < points.size() && points[pi]->line == abs) {
        pending.push_back({points[pi], rowStart + static_cast<size_t>(std::max(points[pi]->col, 0))});
        ++pi;
      }
      const size_t take = r.wrapped ? r.cells.size() : r.usedLength();
      for (size_t c = 0; c < take; ++c) {
        const Cell& cell = r.cells[c];
        // the empty cell left where a wide character did not fit is not part of the text
        if (cell.has(Cell::kSpacer) && !(c > 0 && r.cells[c - 1].has(Cell::kWide))) continue;
        // one column holds no two-cell character: it becomes a one-cell one
        if (newCols < 2 && cell.has(Cell::kSpacer)) continue;
        logical.cells.emplace_back();
        logical.copyCell(logical.cells.size() - 1, r, c);
        if (newCols < 2) logical.cells.back().ch &= ~Cell::kWide;
      }
      if (!r.wrapped || j + 1 == oldCount) break;
    }

    // Where the new rows start: a wide character never straddles two rows.
    const size_t len = logical.cells.size();
    breaks.clear();
    size_t pos = 0;
    do {
      breaks.push_back(pos);
      int col = 0;
      while (pos < len && col < newCols) {
        const bool wide = logical.cells[pos].has(Cell::kWide);
        if (wide && col + 1 >= newCols) break;
        int w = wide && pos + 1 < len ? 2 : 1;
        pos += static_cast<size_t>(w);
        col += w;
      }
    } while (pos < len);

    const size_t firstOut = out.size();
    for (size_t k = 0; k < breaks.size(); ++k) {
      const size_t from = breaks[k];
      const size_t to = k + 1 < breaks.size() ? breaks[k + 1] : len;
      const bool more = k + 1 < breaks.size();
      const size_t used = to - from;
      const bool padding = more && used < static_cast<size_t>(newCols);
      piece.cells.resize(used + (padding ? 1 : 0));
      if (piece.extras) piece.extras->clear();
      for (size_t c = from; c < to; ++c) piece.copyCell(c - from, logical, c);
      if (padding) piece.cells.back() = Cell{Cell::kSpacer, 0, 0};
      piece.wrapped = more;
      out.push(piece, piece.cells.size());
    }

    for (const Mapped& m : pending) {
      size_t k = static_cast<size_t>(std::upper_bound(breaks.begin(), breaks.end(), m.offset) - breaks.begin()) - 1;
      size_t col = m.offset - breaks[k];
      m.point->col = static_cast<int>(col);  // may equal newCols: just past the end of a full row
      placed.emplace_back(m.point, firstOut + k);
    }
    i = j + 1;
  }

  // Points below the old content (on empty screen rows) keep their distance from it.
  const int64_t oldEnd = base + static_cast<int64_t>(oldCount);
  for (; pi < points.size(); ++pi) {
    placed.emplace_back(points[pi], out.size() + static_cast<size_t>(points[pi]->line - oldEnd));
  }

  // The screen shows the last rows of the content, and always the cursor.
  size_t cursorOut = 0;
  for (auto& [pt, idx] : placed) {
    if (pt == &cursorPoint) cursorOut = idx;
  }
  const size_t total = std::max(out.size(), cursorOut + 1);
  size_t screenStart = total > static_cast<size_t>(newRows) ? total - static_cast<size_t>(newRows) : 0;
  screenStart = std::min(screenStart, cursorOut);

  // Rows from screenStart on are the screen (rows that do not fit below it go); the ones
  // before it stay in the scrollback.
  const size_t shownEnd = std::min(out.size(), screenStart + static_cast<size_t>(newRows));
  while (out.size() > shownEnd) out.popNewest();
  std::vector<Row> visible;
  visible.reserve(static_cast<size_t>(newRows));
  while (out.size() > screenStart) visible.push_back(out.popNewest());
  std::reverse(visible.begin(), visible.end());
  while (visible.size() < static_cast<size_t>(newRows)) {
    visible.emplace_back();
    visible.back().reset(static_cast<size_t>(newCols), Cell{});
  }
  m_lineBase = base + static_cast<int64_t>(out.setCapacity(m_scrollback.capacity()));
  m_scrollback = std::move(out);
  m_mainGrid.assign(newCols, std::move(visible));

  const int64_t newTop = base + static_cast<int64_t>(screenStart);
  for (auto& [pt, idx] : placed) pt->line = base + static_cast<int64_t>(idx);
  cur.row = static_cast<int>(cursorPoint.line - newTop);
  const bool wasPending = cur.pendingWrap;
  cur.pendingWrap = false;
  if (cursorPoint.col >= newCols) {
    cur.col = newCols - 1;
    cur.pendingWrap = wasPending && cursorPoint.col == newCols;
  } else {
    cur.col = cursorPoint.col;
  }
  if (trackSaved) {
    m_saved[0].row = static_cast<int>(std::clamp<int64_t>(savedPoint.line - newTop, 0, newRows - 1));
    m_saved[0].col = std::min(savedPoint.col, newCols - 1);
  }
  for (Point* p : points) {
    if (p != &cursorPoint && p != &savedPoint) p->col = std::min(p->col, newCols - 1);
  }
}

}  // namespace pylon::vt
