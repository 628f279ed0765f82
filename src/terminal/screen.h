// Storage of the lines: the visible grid of a screen and the scrollback ring. Both rotate a zero
// index instead of moving rows, so scrolling moves no cells.
#pragma once

#include <cstddef>
#include <vector>

#include "terminal/cell.h"

namespace pylon::vt {

// The lines that left the top of the primary screen, oldest first, at most `capacity`.
class Scrollback {
 public:
  explicit Scrollback(size_t capacity) : m_capacity(capacity) {}

  size_t size() const { return m_count; }
  size_t capacity() const { return m_capacity; }
  const Row& at(size_t i) const { return m_ring[index(i)]; }
  Row& at(size_t i) { return m_ring[index(i)]; }

  // Stores the cells of `row` without its trailing blanks and takes over its extras, leaving the
  // row an empty table to reuse (the caller clears the row next). Returns true when the oldest line had to make room for it.
  bool push(Row& row) { return push(row, row.wrapped ? row.cells.size() : row.usedLength()); }
  // The same when the caller knows the row's used length.
  bool push(Row& row, size_t length);
  // Takes the newest line back out (the screen grows into the scrollback).
  Row popNewest();
  void clear();
  // Changes the most lines kept. Below the number stored, the oldest go at once; returns how
  // many went.
  size_t setCapacity(size_t capacity);
  // Replaces the content with `rows` (oldest first), keeping at most capacity of the newest.
  // Returns how many of the oldest were dropped.
  size_t assign(std::vector<Row>&& rows);

 private:
  size_t index(size_t i) const {
    size_t j = m_start + i;
    return j >= m_ring.size() ? j - m_ring.size() : j;
  }

  std::vector<Row> m_ring;
  size_t m_start = 0;
  size_t m_count = 0;
  size_t m_capacity;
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
