#include "terminal/screen.h"

namespace pylon::vt {

bool Scrollback::push(Row& row, size_t length) {
  if (m_capacity == 0) return true;
  // A wrapped row keeps its full width so the line joins up again; others lose trailing blanks.
  if (row.wrapped) length = row.cells.size();
  Row* slot;
  bool evicted = false;
  if (m_count < m_capacity) {
    if (m_count == m_ring.size()) {  // the ring has not reached its capacity yet
      m_ring.emplace_back();
      slot = &m_ring.back();
    } else {
      slot = &m_ring[index(m_count)];
    }
    ++m_count;
  } else {
    slot = &m_ring[m_start];
    m_start = index(1);
    evicted = true;
  }
  if (slot->cells.capacity() < length) {
    // a little room to spare, so a recycled slot rarely has to grow again
    std::vector<Cell> grown;
    grown.reserve((length + 15) & ~size_t{15});
    slot->cells.swap(grown);
  }
  slot->cells.assign(row.cells.begin(), row.cells.begin() + static_cast<std::ptrdiff_t>(length));
  slot->wrapped = row.wrapped;
  slot->blankFrom = Row::kUnknown;
  if (row.extras && !row.extras->empty()) {
    // the row takes the evicted line's table in exchange, to reuse its memory
    std::swap(slot->extras, row.extras);
    slot->compactExtras();
  } else {
    if (!row.extras && slot->extras) row.extras = std::move(slot->extras);
    slot->extras.reset();
  }
  return evicted;
}

Row Scrollback::popNewest() {
  Row r = std::move(m_ring[index(m_count - 1)]);
  --m_count;
  return r;
}

void Scrollback::clear() {
  m_ring.clear();
  m_ring.shrink_to_fit();
  m_start = 0;
  m_count = 0;
}

size_t Scrollback::setCapacity(size_t capacity) {
  if (capacity == m_capacity) return 0;
  const size_t dropped = m_count > capacity ? m_count - capacity : 0;
  // The kept lines go in order from slot 0, so a larger ring grows again at its end.
  std::vector<Row> kept;
  kept.reserve(m_count - dropped);
  for (size_t i = dropped; i < m_count; ++i) kept.push_back(std::move(at(i)));
  m_ring = std::move(kept);
  m_start = 0;
  m_count = m_ring.size();
  m_capacity = capacity;
  return dropped;
}

size_t Scrollback::assign(std::vector<Row>&& rows) {
  clear();
  size_t dropped = rows.size() > m_capacity ? rows.size() - m_capacity : 0;
  m_ring.reserve(rows.size() - dropped);
  for (size_t i = dropped; i < rows.size(); ++i) m_ring.push_back(std::move(rows[i]));
  m_count = m_ring.size();
  return dropped;
}

void Grid::reset(int cols, int rows, Cell blank) {
  m_cols = cols;
  m_top = 0;
  m_lines.resize(static_cast<size_t>(rows));
  for (Row& r : m_lines) r.reset(static_cast<size_t>(cols), blank);
}

void Grid::assign(int cols, std::vector<Row>&& rows) {
  m_cols = cols;
  m_top = 0;
  m_lines = std::move(rows);
  for (Row& r : m_lines) {
    r.touchAll();
    if (r.cells.size() > static_cast<size_t>(cols)) {
      r.cells.resize(static_cast<size_t>(cols));
      // a wide character cut in half at the new edge becomes blank
      if (cols > 0 && r.cells.back().has(Cell::kWide)) r.cells.back() = Cell{};
      r.compactExtras();
    } else {
      r.cells.resize(static_cast<size_t>(cols));
    }
  }
}

std::vector<Row> Grid::takeRows() {
  std::vector<Row> out;
  out.reserve(m_lines.size());
  for (int y = 0; y < rows(); ++y) out.push_back(std::move(row(y)));
  m_lines.clear();
  m_top = 0;
  return out;
}

}  // namespace pylon::vt
