// Scrollback lines in a compact form.
//
// A line that leaves the screen no longer needs cells it can write into: it is kept as the text
// of its cells in UTF-8 and runs of cells of one style (attributes, colours, hyperlink,
// underline colour). Plain text then takes about a byte a cell instead of twelve, and a line of
// one style one run of a few bytes. Everything a cell can hold comes back exactly from
// decodeCompactRow(): empty cells, wide characters and their right halves, combining marks and
// emoji sequences, links, underline colours and styles. (The wrapped flag and the number of
// cells are kept by the scrollback beside the bytes.)
//
// Layout of the bytes (none at all for a row of no cells): a varint with the length of the
// runs, the runs, then the text.
//   run:  varint cell count, a byte saying which style fields follow, then those fields
//         (attributes in one byte, the colours, link and underline colour in four each).
//   text: one record per cell. A byte 0x20 or above starts the UTF-8 of a cell's only code
//         point (a cell one column wide with no flags). A byte below 0x20 is a header whose
//         bits say: wide, right half of a wide character, a cluster (a count byte and that
//         many code points follow), empty (nothing follows; with neither of these two one code
//         point follows), and paired: the next cell is this one's right half, in the run's
//         style (a wide character and its right half in one record). Code points below 0x20
//         never occur in text the terminal prints, but a header of 0 followed by the code point
//         keeps even those exact. Cluster and empty together start a wide run: a count byte,
//         then that many wide characters, each as its code point in three bytes (lowest first)
//         and each with its right half after it, all in the run's style (CJK text takes about
//         its own UTF-8 that way, emoji less).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/cell.h"

namespace pylon::vt {

// Encodes rows into the compact form. The bytes of the last encode() stay in the encoder until
// the next one; copy them out with copyTo().
class CompactEncoder {
 public:
  // Encodes the first `length` cells of `row` (length <= row.cells.size()); returns the size.
  size_t encode(const Row& row, size_t length);
  size_t size() const { return m_headerBytes + m_runBytes + m_textBytes; }
  void copyTo(char* out) const;

 private:
  std::string m_runs;  // room for the worst case, reused from row to row
  std::string m_text;
  char m_header[5] = {};
  size_t m_headerBytes = 0;
  size_t m_runBytes = 0;
  size_t m_textBytes = 0;
};

// Makes `out` hold the `cells` cells whose compact form is `bytes` (extras included; the row's
// previous cells and extras go, its wrapped flag is left to the caller).
void decodeCompactRow(const char* bytes, size_t cells, Row& out);

}  // namespace pylon::vt
