/*
 * Implements the out-of-line parts of Row: UTF-8 output, deep copies, upkeep of the extras side
 * table, and blanking and measuring rows. These methods keep blankFrom in step with the cells.
 * Writes that can make a cell non-blank raise it through touch or touchAll, blank clears set it to
 * 0, and usedLength scans only below it. extraFor falls back to extraAfterMakingRoom when the
 * table is missing, full or holds too many stale entries, and that call leaves room so extraFor's
 * fast path then succeeds.
 */
#include "terminal/cell.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pylon::vt {

// Picks the byte count from the range of cp; U+00E9, for example, gives 0xC0|(0xE9>>6) = 0xC3,
// then 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

Row Row::clone() const {
  Row r;
  r.cells = cells;
  // Row is move-only, so the extras table is copied entry by entry; the cells' indices stay valid
  // because the order is kept.
  if (extras) r.extras = std::make_unique<std::vector<CellExtra>>(*extras);
  r.wrapped = wrapped;
  r.blankFrom = blankFrom;
  return r;
}

CellExtra& Row::extraAfterMakingRoom(size_t col) {
  // Uses the same stale threshold as extraFor. After compaction, at most one entry per cell
  // remains, so the size check there passes.
  if (extras && extras->size() > 2 * cells.size() + 16) compactExtras();
  if (!extras) extras = std::make_unique<std::vector<CellExtra>>();
  // Spare capacity, at least 8 and doubling, lets extraFor append without taking this slow path
  // again.
  if (extras->size() == extras->capacity()) extras->reserve(std::max<size_t>(8, 2 * extras->capacity()));
  return extraFor(col);  // now the usual case
}

void Row::copyCell(size_t col, const Row& src, size_t srcCol) {
  const Cell& s = src.cells[srcCol];
  touch(col + 1);
  if (!s.has(Cell::kExtra)) {
    cells[col] = s;
    return;
  }
  // The source's code field indexes src's table, not this row's. Clearing it with kExtra makes
  // extraFor create a fresh, empty entry here, which the copy then fills.
  cells[col] = s;
  cells[col].ch &= ~(Cell::kExtra | Cell::kCodeMask);
  extraFor(col) = *src.extra(s);
}

void Row::fill(size_t from, size_t to, Cell blank) {
  if (to > cells.size()) cells.resize(to);
  // A non-blank fill can make any cell non-blank, so blankFrom becomes unknown; a blank fill
  // leaves it valid.
  if (!blank.isBlank()) touchAll();
  std::fill(cells.begin() + static_cast<std::ptrdiff_t>(from), cells.begin() + static_cast<std::ptrdiff_t>(to),
            blank);
}

void Row::reset(size_t cols, Cell blank) {
  if (blank.isBlank()) {
    cells.resize(cols);
    // A blank cell is all zero bytes and Cell is trivial, so memset clears the cells.
    std::memset(static_cast<void*>(cells.data()), 0, cols * sizeof(Cell));
  } else {
    cells.assign(cols, blank);
  }
  blankFrom = blank.isBlank() ? 0 : kUnknown;
  extras.reset();
  wrapped = false;
}

size_t Row::usedLength() const {
  // A cell is blank when its 12 bytes are zero: scan the bytes from the end, 16 at a time.
  static_assert(sizeof(Cell) == 3 * sizeof(uint32_t));
  const auto* bytes = reinterpret_cast<const unsigned char*>(cells.data());
  // Only cells below blankFrom can be non-blank, so the scan starts there.
  size_t n = std::min<size_t>(cells.size(), blankFrom) * sizeof(Cell);
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (n >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n - 16));
    // Each bit of the movemask marks a zero byte; inverting it marks the non-zero ones.
    const unsigned nonzero = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFFF;
    if (nonzero != 0) {  // the last byte that is not zero ends the used cells
      // 32 - clz is one past the highest non-zero byte. With n = 36 and only byte 4 of the window
      // set, clz = 27 gives n = 25, which rounds up to 3 cells.
      n = n - 16 + static_cast<size_t>(32 - __builtin_clz(nonzero));
      return (n + sizeof(Cell) - 1) / sizeof(Cell);
    }
    n -= 16;
  }
#endif
  while (n > 0 && bytes[n - 1] == 0) --n;
  return (n + sizeof(Cell) - 1) / sizeof(Cell);
}

void Row::clearFront(size_t used, Cell blank) {
  // The caller vouches that cells past `used` are blank already; otherwise the whole row is
  // filled.
  if (blank.isBlank() && used <= cells.size()) {
    std::memset(static_cast<void*>(cells.data()), 0, used * sizeof(Cell));
    blankFrom = 0;
  } else {
    std::fill(cells.begin(), cells.end(), blank);
    blankFrom = blank.isBlank() ? 0 : kUnknown;
  }
  if (extras) extras->clear();  // keeps its memory for the next line
  wrapped = false;
}

void Row::appendText(std::string& out, size_t from, size_t to) const {
  to = std::min(to, cells.size());
  for (size_t i = from; i < to; ++i) {
    const Cell& c = cells[i];
    // A wide character's right half is skipped so its text is written once.
    if (c.has(Cell::kSpacer)) continue;
    if (const CellExtra* e = extra(c)) {
      // An extra without text still writes a space, keeping one character per cell.
      if (e->text.empty()) out.push_back(' ');
      for (char32_t cp : e->text) appendUtf8(out, cp);
    } else {
      char32_t cp = c.ch & Cell::kCodeMask;
      appendUtf8(out, cp ? cp : U' ');
    }
  }
}

void Row::compactExtras() {
  if (!extras) return;
  size_t referenced = 0;
  for (const Cell& c : cells) referenced += c.has(Cell::kExtra) ? 1 : 0;
  // Equal counts mean every entry is referenced, assuming no two cells share an index.
  if (referenced == extras->size()) return;  // nothing stale
  std::vector<CellExtra> kept;
  kept.reserve(referenced);
  for (Cell& c : cells) {
    if (!c.has(Cell::kExtra)) continue;
    kept.push_back(std::move((*extras)[c.ch & Cell::kCodeMask]));
    // Entries are renumbered in cell order, each cell pointing to its new slot.
    c.ch = (c.ch & ~Cell::kCodeMask) | static_cast<uint32_t>(kept.size() - 1);
  }
  if (kept.empty()) {
    extras.reset();
  } else {
    *extras = std::move(kept);
  }
}

}  // namespace pylon::vt
