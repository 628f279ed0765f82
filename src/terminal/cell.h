// Cells and rows: the storage of the screen and the scrollback.
//
// A cell is 12 bytes: the code point with the text attributes in its spare bits, and the
// foreground and background colours. Rare data (combining marks and emoji sequences that share
// the cell, hyperlinks, underline colours) lives in a side table of the row; the cell then holds
// an index into that table instead of its code point. The index travels with the cell, so
// inserting and deleting cells never has to renumber anything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pylon::vt {

// Colours in 26 bits: a kind in bits 24-25 and the value below (a palette index or 0xRRGGBB).
namespace color {
inline constexpr uint32_t kDefault = 0;
inline constexpr uint32_t kPalette = 1u << 24;
inline constexpr uint32_t kRgb = 2u << 24;
inline constexpr uint32_t kKindMask = 3u << 24;
inline constexpr uint32_t kMask = 0x03FFFFFF;
constexpr uint32_t palette(uint32_t index) { return kPalette | (index & 0xFF); }
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
  return kRgb | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}
constexpr bool isDefault(uint32_t c) { return (c & kKindMask) == kDefault; }
constexpr bool isPalette(uint32_t c) { return (c & kKindMask) == kPalette; }
constexpr bool isRgb(uint32_t c) { return (c & kKindMask) == kRgb; }
}  // namespace color

enum class UnderlineStyle : uint8_t { none, single, doubled, curly, dotted, dashed };

struct Cell {
  // Bits 0-20: the code point (0 for a cell nothing was written to), or with kExtra the index
  // of the cell's entry in its row's extras. Bits 21-31: flags.
  static constexpr uint32_t kCodeMask = 0x1FFFFF;
  static constexpr uint32_t kWide = 1u << 21;    // left half of a two-cell character
  static constexpr uint32_t kSpacer = 1u << 22;  // right half of a two-cell character
  static constexpr uint32_t kExtra = 1u << 23;   // code field is an index into Row::extras
  static constexpr uint32_t kBold = 1u << 24;
  static constexpr uint32_t kFaint = 1u << 25;
  static constexpr uint32_t kItalic = 1u << 26;
  static constexpr uint32_t kBlink = 1u << 27;
  static constexpr uint32_t kInverse = 1u << 28;
  static constexpr uint32_t kHidden = 1u << 29;
  static constexpr uint32_t kStrike = 1u << 30;
  static constexpr uint32_t kOverline = 1u << 31;
  static constexpr uint32_t kAttrMask = 0xFF000000;
  // In fg, bits 26-28: the underline style.
  static constexpr uint32_t kUnderlineShift = 26;
  static constexpr uint32_t kUnderlineMask = 7u << kUnderlineShift;

  // No member initialisers: a trivial type is copied and cleared with memcpy and memset.
  // Cell{} is the empty cell.
  uint32_t ch;
  uint32_t fg;
  uint32_t bg;

  bool has(uint32_t flag) const { return (ch & flag) != 0; }
  uint32_t fgColor() const { return fg & color::kMask; }
  uint32_t bgColor() const { return bg & color::kMask; }
  UnderlineStyle underline() const {
    return static_cast<UnderlineStyle>((fg & kUnderlineMask) >> kUnderlineShift);
  }
  // True for a cell that looks empty and carries nothing: such cells are not stored at the end
  // of a scrollback row.
  bool isBlank() const { return ch == 0 && fg == 0 && bg == 0; }
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 12, "cells must stay compact");
static_assert(std::is_trivial_v<Cell>, "cells are copied as plain memory");

// The code points of one cell: the base character followed by what joined it (combining marks,
// emoji modifiers and sequences). They are held in place, up to kMaxCodepoints (more than
// anything a user would write): an extra then needs no memory of its own, and adding a mark is
// a store.
class Cluster {
 public:
  static constexpr size_t kMaxCodepoints = 16;

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  const char32_t* data() const { return m_cps; }
  const char32_t* begin() const { return m_cps; }
  const char32_t* end() const { return m_cps + m_size; }
  char32_t operator[](size_t i) const { return m_cps[i]; }
  bool full() const { return m_size == kMaxCodepoints; }

  // Adds a code point; past kMaxCodepoints it is dropped.
  void push_back(char32_t cp) {
    if (!full()) m_cps[m_size++] = cp;
  }
  // Replaces the code points with the first kMaxCodepoints of `cps`.
  void assign(const char32_t* cps, size_t n) {
    m_size = static_cast<uint8_t>(n < kMaxCodepoints ? n : kMaxCodepoints);
    for (size_t i = 0; i < m_size; ++i) m_cps[i] = cps[i];
  }
  Cluster& operator=(std::u32string_view text) {
    assign(text.data(), text.size());
    return *this;
  }
  operator std::u32string_view() const { return {m_cps, m_size}; }
  friend bool operator==(const Cluster& a, std::u32string_view b) { return std::u32string_view(a) == b; }
  friend bool operator==(const Cluster& a, const Cluster& b) { return std::u32string_view(a) == std::u32string_view(b); }

 private:
  uint8_t m_size = 0;
  char32_t m_cps[kMaxCodepoints];  // the first m_size are set
};

// What a cell can carry beyond one code point.
struct CellExtra {
  Cluster text;                 // the base character followed by its combining marks
  uint32_t link = 0;            // hyperlink id (Terminal::hyperlink), 0 for none
  uint32_t underlineColor = 0;  // colour in the packed form, 0 for the text colour
};
static_assert(std::is_trivially_copyable_v<CellExtra> && std::is_trivially_destructible_v<CellExtra>,
              "extras are copied and dropped as plain memory");

struct Row {
  static constexpr uint16_t kUnknown = 0xFFFF;

  std::vector<Cell> cells;
  std::unique_ptr<std::vector<CellExtra>> extras;
  bool wrapped = false;  // the line continues on the next row (autowrap, not a line feed)
  // Every cell from this index on is blank (kUnknown: not known). It spares scrolling a scan of
  // the blank end of each line. Writers that can make a cell non-blank raise it with touch().
  uint16_t blankFrom = kUnknown;

  void touch(size_t end) {
    if (blankFrom != kUnknown && end > blankFrom) blankFrom = end >= kUnknown ? kUnknown : static_cast<uint16_t>(end);
  }
  void touchAll() { blankFrom = kUnknown; }

  Row() = default;
  Row(Row&&) noexcept = default;
  Row& operator=(Row&&) noexcept = default;
  Row clone() const;

  const CellExtra* extra(const Cell& c) const {
    return c.has(Cell::kExtra) ? &(*extras)[c.ch & Cell::kCodeMask] : nullptr;
  }
  // The first code point of a cell (0 for an empty cell).
  char32_t codepoint(size_t col) const {
    if (col >= cells.size()) return 0;
    const Cell& c = cells[col];
    if (const CellExtra* e = extra(c)) return e->text.empty() ? 0 : e->text[0];
    return c.ch & Cell::kCodeMask;
  }
  // Makes the cell's extra entry (moving its code point there) and returns it.
  CellExtra& extraFor(size_t col) {
    Cell& c = cells[col];
    if (c.has(Cell::kExtra)) return (*extras)[c.ch & Cell::kCodeMask];
    std::vector<CellExtra>* list = extras.get();
    // The usual case here in place (printing a mark makes one): the table has room, and no stale
    // entries to drop first.
    if (!list || list->size() == list->capacity() || list->size() > 2 * cells.size() + 16) [[unlikely]] {
      return extraAfterMakingRoom(col);
    }
    const auto index = static_cast<uint32_t>(list->size());
    CellExtra& e = list->emplace_back();
    if (char32_t cp = c.ch & Cell::kCodeMask) e.text.push_back(cp);
    c.ch = (c.ch & ~Cell::kCodeMask) | Cell::kExtra | index;
    touch(col + 1);
    return e;
  }
  // Copies cell `srcCol` of `src` into `col` of this row, extras included.
  void copyCell(size_t col, const Row& src, size_t srcCol);
  // Fills [from, to) with `blank`, growing the row when needed.
  void fill(size_t from, size_t to, Cell blank);
  // Resets the row to `cols` blank cells.
  void reset(size_t cols, Cell blank);
  // Number of cells up to the last one that is not blank.
  size_t usedLength() const;
  // Blanks the row (keeping its width and its extras table's memory) when only its first `used`
  // cells can be non-blank.
  void clearFront(size_t used, Cell blank);
  // Appends the UTF-8 text of cells [from, to); empty cells become spaces.
  void appendText(std::string& out, size_t from, size_t to) const;
  // Drops unreferenced extras once they outnumber the cells.
  void compactExtras();

 private:
  // extraFor when the table must be made, grown or rid of stale entries first.
  CellExtra& extraAfterMakingRoom(size_t col);
};

void appendUtf8(std::string& out, char32_t cp);

}  // namespace pylon::vt
