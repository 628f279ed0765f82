#include "terminal/screen.h"

#include <algorithm>

namespace pylon::vt {

const Row& Scrollback::at(size_t i) const {
  const uint64_t serial = m_firstSerial + i;
  for (const Decoded& d : m_decoded) {
    if (d.serial == serial) return d.row;
  }
  Decoded& slot = m_decoded[m_nextDecoded];
  m_nextDecoded = (m_nextDecoded + 1) % kDecodedLines;
  decode(i, slot.row);
  slot.serial = serial;
  return slot.row;
}

void Scrollback::decode(size_t i, Row& out) const {
  const Line& line = m_ring[index(i)];
  decodeCompactRow(line.bytes ? block(line.block).data.get() + line.offset : nullptr, line.cells, out);
  out.wrapped = line.wrapped;
}

void Scrollback::forgetDecoded() {
  for (Decoded& d : m_decoded) d.serial = UINT64_MAX;
}

Scrollback::Line Scrollback::allocate(size_t bytes) {
  if (bytes == 0) return Line{0, 0, 0, 0, 0};  // an empty line takes no room
  if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < bytes) {
    Block fresh;
    const size_t size = std::max(kBlockBytes, bytes);
    if (m_spare.data && m_spare.size >= size) {
      fresh = std::move(m_spare);
      m_spare = Block{};
    } else {
      fresh.data = std::make_unique_for_overwrite<char[]>(size);
      fresh.size = size;
    }
    fresh.used = 0;
    fresh.lines = 0;
    m_blocks.push_back(std::move(fresh));
  }
  Block& b = m_blocks.back();
  const Line line{static_cast<uint32_t>(m_firstBlock + m_blocks.size() - 1), static_cast<uint32_t>(b.used),
                  static_cast<uint32_t>(bytes), 0, 0};
  b.used += bytes;
  ++b.lines;
  return line;
}

void Scrollback::release(const Line& line) {
  if (line.bytes == 0) return;
  Block& b = block(line.block);
  --b.lines;
  // The newest line's bytes are the last of its block: popNewest gives their room back.
  if (line.offset + line.bytes == b.used) b.used = line.offset;
  // Blocks empty out in order (oldest lines leave first, the newest only through popNewest);
  // one emptied block is kept for reuse.
  while (m_blocks.size() > 1 && m_blocks.front().lines == 0) {
    m_spare = std::move(m_blocks.front());
    m_blocks.pop_front();
    ++m_firstBlock;
  }
  while (m_blocks.size() > 1 && m_blocks.back().lines == 0) {
    m_spare = std::move(m_blocks.back());
    m_blocks.pop_back();
  }
  if (m_blocks.size() == 1 && m_blocks.front().lines == 0) m_blocks.front().used = 0;
}

bool Scrollback::push(const Row& row, size_t length) {
  if (m_capacity == 0) return true;
  // A wrapped row keeps its full width so the line joins up again; others lose trailing blanks.
  if (row.wrapped) length = row.cells.size();
  const size_t bytes = m_encoder.encode(row, length);
  Line* slot;
  bool evicted = false;
  if (m_count < m_capacity) {
    if (m_count == m_ring.size()) {  // the ring has not reached its capacity yet
      if (m_ring.size() == m_ring.capacity()) {
        // grow in steps, but never past the capacity
        m_ring.reserve(std::min(m_capacity, std::max<size_t>(64, 2 * m_ring.size())));
      }
      slot = &m_ring.emplace_back();
    } else {
      slot = &m_ring[index(m_count)];
    }
    ++m_count;
  } else {
    slot = &m_ring[m_start];  // the oldest line makes room (first, so its block can be reused)
    release(*slot);
    m_start = index(1);
    ++m_firstSerial;
    evicted = true;
  }
  *slot = allocate(bytes);
  slot->cells = static_cast<uint32_t>(length);
  slot->wrapped = row.wrapped;
  if (bytes > 0) m_encoder.copyTo(block(slot->block).data.get() + slot->offset);
  return evicted;
}

Row Scrollback::popNewest() {
  Row r;
  decode(m_count - 1, r);
  const Line line = m_ring[index(m_count - 1)];
  --m_count;
  release(line);
  forgetDecoded();  // the next line pushed takes the serial of this one
  return r;
}

void Scrollback::clear() {
  m_ring.clear();
  m_ring.shrink_to_fit();
  m_blocks.clear();
  m_spare = Block{};
  m_firstSerial += m_count;
  m_start = 0;
  m_count = 0;
  forgetDecoded();
}

size_t Scrollback::setCapacity(size_t capacity) {
  if (capacity == m_capacity) return 0;
  size_t dropped = 0;
  for (; m_count > capacity; ++dropped) {
    release(m_ring[m_start]);
    m_start = index(1);
    --m_count;
  }
  m_firstSerial += dropped;
  m_capacity = capacity;
  straighten();  // a larger ring grows again at its end
  return dropped;
}

void Scrollback::straighten() {
  std::vector<Line> ordered;
  ordered.reserve(m_count);
  for (size_t i = 0; i < m_count; ++i) ordered.push_back(m_ring[index(i)]);
  m_ring = std::move(ordered);
  m_start = 0;
}

size_t Scrollback::heapBytes() const {
  size_t bytes = m_ring.capacity() * sizeof(Line) + m_spare.size;
  for (const Block& b : m_blocks) bytes += b.size;
  return bytes;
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
