// Storage of the lines: the visible grid of a screen and the scrollback ring. Both rotate a zero
// index instead of moving rows, so scrolling moves no cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "terminal/cell.h"
#include "terminal/compact_row.h"

namespace pylon::vt {

// The lines that left the top of the primary screen, oldest first, at most `capacity`.
//
// Lines are stored compactly (compact_row.h), one after the other in large blocks of memory:
// a new line is appended to the newest block, and a block is freed (or kept for reuse) once
// all its lines have left. Storing a line thus writes memory in sequence and allocates nothing
// in the steady state, whatever the number of lines kept. Lines are decoded when read.
//
// Not for use from two threads at once, not even for reading: at() decodes into a cache.
class Scrollback {
 public:
  // How many decoded lines at() keeps: a reference it returned stays valid until this many
  // other lines have been read, or until the scrollback changes other than by push().
  static constexpr size_t kDecodedLines = 8;
  static constexpr size_t kBlockBytes = 64 * 1024;

  explicit Scrollback(size_t capacity) : m_capacity(capacity) {}
  Scrollback(Scrollback&&) noexcept = default;
  Scrollback& operator=(Scrollback&&) noexcept = default;

  size_t size() const { return m_count; }
  size_t capacity() const { return m_capacity; }
  // Line i (0 is the oldest), decoded.
  const Row& at(size_t i) const;
  // Decodes line i into a row of the caller's (for reading many lines once).
  void decode(size_t i, Row& out) const;

  // Stores the cells of `row` without its trailing blanks (all of them when it is wrapped, so
  // the line joins up again). Returns true when the oldest line had to make room for it.
  bool push(const Row& row) { return push(row, row.usedLength()); }
  // The same when the caller knows the row's used length.
  bool push(const Row& row, size_t length);
  // Takes the newest line back out (the screen grows into the scrollback).
  Row popNewest();
  void clear();
  // Changes the most lines kept. Below the number stored, the oldest go at once; returns how
  // many went.
  size_t setCapacity(size_t capacity);
  // Heap memory held: the blocks, the table of lines (not the decoded cache).
  size_t heapBytes() const;

 private:
  struct Line {
    uint32_t block;  // id of the block holding the bytes
    uint32_t offset;
    uint32_t bytes;
    uint32_t cells : 31;
    uint32_t wrapped : 1;
  };
  struct Block {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    size_t used = 0;
    size_t lines = 0;  // lines still stored in it
  };
  struct Decoded {
    uint64_t serial = UINT64_MAX;
    Row row;
  };

  size_t index(size_t i) const {
    size_t j = m_start + i;
    return j >= m_ring.size() ? j - m_ring.size() : j;
  }
  Block& block(uint32_t id) { return m_blocks[static_cast<uint32_t>(id - m_firstBlock)]; }
  const Block& block(uint32_t id) const { return m_blocks[static_cast<uint32_t>(id - m_firstBlock)]; }
  // Room for `bytes` at the end of the newest block (a new block when it is full).
  Line allocate(size_t bytes);
  // Lets go of the bytes of a line that left, freeing blocks that hold no line any more.
  void release(const Line& line);
  // Puts the lines in order from slot 0 and the table at its exact size.
  void straighten();
  // Empties the decoded cache: called by everything that can put other content under a serial.
  void forgetDecoded();

  std::vector<Line> m_ring;  // a ring of m_count lines from m_start
  size_t m_start = 0;
  size_t m_count = 0;
  size_t m_capacity;
  std::deque<Block> m_blocks;  // oldest first; the last one takes new lines
  uint32_t m_firstBlock = 0;   // id of m_blocks.front(); ids count up (and may wrap)
  Block m_spare;               // an emptied block kept for the next one needed
  CompactEncoder m_encoder;
  // Every line pushed gets the next serial; line i has serial m_firstSerial + i. The decoded
  // cache is keyed by serial, so lines arriving and leaving do not invalidate it.
  uint64_t m_firstSerial = 0;
  mutable std::array<Decoded, kDecodedLines> m_decoded;
  mutable size_t m_nextDecoded = 0;
};

// The rows of one screen (primary or alternate); row(0) is the top line.
class Grid {
 public:
  int cols() const { return m_cols; }
  int rows() const { return static_cast<int>(m_lines.size()); }
  Row& row(int y) { return m_lines[index(y)]; }
  const Row& row(int y) const { return m_lines[index(y)]; }

  void reset(int cols, int rows, Cell blank);
  // Moves the top row to the bottom; the caller clears it.
  void rotateUp() { m_top = index(1); }
  // Puts rows in order (top first) as the new content; each is padded or cut to `cols`.
  void assign(int cols, std::vector<Row>&& rows);
  std::vector<Row> takeRows();

 private:
  size_t index(int y) const {
    size_t j = m_top + static_cast<size_t>(y);
    return j >= m_lines.size() ? j - m_lines.size() : j;
  }

  std::vector<Row> m_lines;
  size_t m_top = 0;
  int m_cols = 0;
};

}  // namespace pylon::vt
