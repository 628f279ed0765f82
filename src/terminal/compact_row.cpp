#include "terminal/compact_row.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pylon::vt {

namespace {

// Header bits of a text record that does not start with a printable byte.
constexpr uint8_t kWideBit = 1;
constexpr uint8_t kSpacerBit = 2;
constexpr uint8_t kClusterBit = 4;  // a count byte and that many code points follow
constexpr uint8_t kEmptyBit = 8;    // no code point follows
constexpr uint8_t kPairBit = 16;    // the next cell is this one's right half, in the same style
// Cluster and empty together (never otherwise written): a count byte follows, then that many wide
// characters as three bytes each (the code point, lowest byte first), each in a cell with its
// right half after it, in the run's style.
constexpr uint8_t kWideRun = kWideBit | kClusterBit | kEmptyBit | kPairBit;
constexpr size_t kMaxWideRun = 0xFF;

// Which style fields a run stores (fields that are zero are left out).
constexpr uint8_t kHasAttrs = 1;
constexpr uint8_t kHasFg = 2;
constexpr uint8_t kHasBg = 4;
constexpr uint8_t kHasLink = 8;
constexpr uint8_t kHasUnderlineColor = 16;

constexpr uint32_t kCellFlags = Cell::kWide | Cell::kSpacer | Cell::kExtra;

struct Style {
  uint32_t attrs = 0;  // Cell::kAttrMask bits of ch
  uint32_t fg = 0;
  uint32_t bg = 0;
  uint32_t link = 0;
  uint32_t underlineColor = 0;
  bool operator==(const Style&) const = default;
};

char* putVarint(char* out, uint32_t v) {
  while (v >= 0x80) {
    *out++ = static_cast<char>(v | 0x80);
    v >>= 7;
  }
  *out++ = static_cast<char>(v);
  return out;
}

uint32_t getVarint(const unsigned char*& p) {
  uint32_t v = 0;
  for (int shift = 0;; shift += 7) {
    const uint32_t b = *p++;
    v |= (b & 0x7F) << shift;
    if (b < 0x80) return v;
  }
}

char* put32(char* out, uint32_t v) {
  std::memcpy(out, &v, 4);
  return out + 4;
}

uint32_t get32(const unsigned char*& p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  p += 4;
  return v;
}

// The most bytes putRun writes.
constexpr size_t kMaxRunBytes = 5 + 1 + 1 + 4 * 4;

char* putRun(char* out, uint32_t cells, const Style& s) {
  out = putVarint(out, cells);
  const uint8_t mask = (s.attrs ? kHasAttrs : 0) | (s.fg ? kHasFg : 0) | (s.bg ? kHasBg : 0) |
                       (s.link ? kHasLink : 0) | (s.underlineColor ? kHasUnderlineColor : 0);
  *out++ = static_cast<char>(mask);
  if (s.attrs) *out++ = static_cast<char>(s.attrs >> 24);
  if (s.fg) out = put32(out, s.fg);
  if (s.bg) out = put32(out, s.bg);
  if (s.link) out = put32(out, s.link);
  if (s.underlineColor) out = put32(out, s.underlineColor);
  return out;
}

Style getRun(const unsigned char*& p, uint32_t& cells) {
  cells = getVarint(p);
  const uint8_t mask = *p++;
  Style s;
  if (mask & kHasAttrs) s.attrs = static_cast<uint32_t>(*p++) << 24;
  if (mask & kHasFg) s.fg = get32(p);
  if (mask & kHasBg) s.bg = get32(p);
  if (mask & kHasLink) s.link = get32(p);
  if (mask & kHasUnderlineColor) s.underlineColor = get32(p);
  return s;
}

// Reads a code point written by putUtf8 (our own bytes: no validation needed).
char32_t getUtf8(const unsigned char*& p) {
  const uint32_t b = *p++;
  if (b < 0x80) return b;
  if (b < 0xE0) {
    const uint32_t cp = (b & 0x1F) << 6 | (p[0] & 0x3Fu);
    p += 1;
    return cp;
  }
  if (b < 0xF0) {
    const uint32_t cp = (b & 0x0F) << 12 | (p[0] & 0x3Fu) << 6 | (p[1] & 0x3Fu);
    p += 2;
    return cp;
  }
  const uint32_t cp = (b & 0x07) << 18 | (p[0] & 0x3Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
  p += 3;
  return cp;
}

// UTF-8 of any 21-bit code point (at most four bytes). A character of several bytes is stored
// as one word of four: the buffers have kSlack bytes of room past their bound for that.
constexpr size_t kSlack = 3;
inline __attribute__((always_inline)) char* putUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out = static_cast<char>(cp);
    return out + 1;
  }
  uint32_t w;  // the bytes from the lowest
  size_t n;
  if (cp < 0x800) {
    w = 0x80C0 | cp >> 6 | (cp & 0x3F) << 8;
    n = 2;
  } else if (cp < 0x10000) {
    w = 0x8080E0 | cp >> 12 | (cp >> 6 & 0x3F) << 8 | (cp & 0x3F) << 16;
    n = 3;
  } else {
    w = 0x808080F0 | cp >> 18 | (cp >> 12 & 0x3F) << 8 | (cp >> 6 & 0x3F) << 16 | (cp & 0x3F) << 24;
    n = 4;
  }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap32(w);
#endif
  std::memcpy(out, &w, 4);
  return out + n;
}

// A code point as three bytes, the lowest first (wide characters are U+1100 and up: as short as
// their UTF-8, and quicker to write and read). Stored as a word of four, like putUtf8.
inline char* putCodepoint3(char* out, uint32_t cp) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  cp = __builtin_bswap32(cp);
#endif
  std::memcpy(out, &cp, 4);
  return out + 3;
}

char32_t getCodepoint3(const unsigned char*& p) {
  const char32_t cp = p[0] | char32_t{p[1]} << 8 | char32_t{p[2]} << 16;
  p += 3;
  return cp;
}

// The most bytes the text record of a cell without extras takes.
constexpr size_t kMaxPlainCellBytes = 5;
constexpr size_t kMaxClusterCodepoints = 0xFF;

// The text record of one cell whose code points are `cps` (n of them); with `pair`, of the
// cell and its right half after it.
inline __attribute__((always_inline)) char* putCellText(char* out, uint32_t ch, const char32_t* cps, size_t n,
                                                     bool pair = false) {
  const uint8_t header = ((ch & Cell::kWide) ? kWideBit : 0) | ((ch & Cell::kSpacer) ? kSpacerBit : 0) |
                         (pair ? kPairBit : 0);
  if (n == 0) {
    *out++ = static_cast<char>(header | kEmptyBit);
    return out;
  }
  if (n == 1) {
    if (header != 0 || cps[0] < 0x20) *out++ = static_cast<char>(header);
    return putUtf8(out, cps[0]);
  }
  n = std::min(n, kMaxClusterCodepoints);
  *out++ = static_cast<char>(header | kClusterBit);
  *out++ = static_cast<char>(n);
  for (size_t i = 0; i < n; ++i) out = putUtf8(out, cps[i]);
  return out;
}

#if defined(__SSE2__)
static_assert(sizeof(Cell) == 12);

// Four cells are three vectors: ch fg bg ch | fg bg ch fg | bg ch fg bg. A run's style is laid
// out the same way, so that XOR with it leaves, for four cells of that style, zero in the
// colour lanes and the code point with its flags in the ch lanes.
struct FourCells {
  __m128i style0, style1, style2;
  __m128i bits0, bits1, bits2;  // the bits that must match the style: all but the code and flags

  explicit FourCells(const Style& s) {
    const auto attrs = static_cast<int>(s.attrs);
    const auto fg = static_cast<int>(s.fg);
    const auto bg = static_cast<int>(s.bg);
    style0 = _mm_setr_epi32(attrs, fg, bg, attrs);
    style1 = _mm_setr_epi32(fg, bg, attrs, fg);
    style2 = _mm_setr_epi32(bg, attrs, fg, bg);
    const auto a = static_cast<int>(Cell::kAttrMask);
    bits0 = _mm_setr_epi32(a, -1, -1, a);
    bits1 = _mm_setr_epi32(-1, -1, a, -1);
    bits2 = _mm_setr_epi32(-1, a, -1, -1);
  }

  // Loads the four cells at `at` with the style cancelled out.
  void load(const Cell* at, __m128i& x0, __m128i& x1, __m128i& x2) const {
    const auto* p = reinterpret_cast<const __m128i*>(at);
    x0 = _mm_xor_si128(_mm_loadu_si128(p), style0);
    x1 = _mm_xor_si128(_mm_loadu_si128(p + 1), style1);
    x2 = _mm_xor_si128(_mm_loadu_si128(p + 2), style2);
  }
  // Nonzero where cancelled cells differ from the style.
  __m128i differs(__m128i x0, __m128i x1, __m128i x2) const {
    return _mm_or_si128(_mm_and_si128(x0, bits0), _mm_or_si128(_mm_and_si128(x1, bits1), _mm_and_si128(x2, bits2)));
  }
  // The ch lanes of four cancelled cells of the style, in order, one per 32-bit lane (the
  // colour lanes picked into the gaps are zero).
  static __m128i codes(__m128i x0, __m128i x1, __m128i x2) {
    return _mm_or_si128(_mm_shuffle_epi32(x0, _MM_SHUFFLE(1, 1, 3, 0)),
                        _mm_or_si128(_mm_shuffle_epi32(x1, _MM_SHUFFLE(0, 2, 0, 0)),
                                     _mm_shuffle_epi32(x2, _MM_SHUFFLE(1, 0, 0, 0))));
  }
};

bool allZero(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF; }
#endif

// Writes the text of cells from `j` on, eight at a time, while they are printable ASCII without
// flags in the style `s`; returns the first cell left.
inline __attribute__((always_inline)) size_t putAsciiGroups(const Cell* cells, size_t j, size_t end, const Style& s,
                                                          char*& text) {
#if defined(__SSE2__)
  const FourCells four(s);
  const __m128i space = _mm_set1_epi8(0x1F);
  char* t = text;
  for (; j + 8 <= end; j += 8) {
    __m128i a0, a1, a2, b0, b1, b2;
    four.load(cells + j, a0, a1, a2);
    four.load(cells + j + 4, b0, b1, b2);
    if (!allZero(_mm_or_si128(four.differs(a0, a1, a2), four.differs(b0, b1, b2)))) break;
    // Saturating packs keep 0x20-0x7F and turn larger values (other characters, flags) into 0xFF.
    const __m128i bytes = _mm_packus_epi16(
        _mm_packs_epi32(FourCells::codes(a0, a1, a2), FourCells::codes(b0, b1, b2)), _mm_setzero_si128());
    // signed compare: 0x80-0xFF are negative, so they fail "greater than 0x1F" like the controls
    if ((_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, space)) & 0xFF) != 0xFF) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(t), bytes);
    t += 8;
  }
  text = t;
#else
  (void)cells;
  (void)end;
  (void)s;
  (void)text;
#endif
  return j;
}

// The code point and flags of a cell whose attributes are those of `s`; with other attributes,
// a value of kAttrMask bits or more.
uint32_t contentInStyle(const Cell& c, const Style& s) { return c.ch ^ s.attrs; }

bool isAscii(uint32_t content) { return content - 0x20 < 0x60; }

bool isAsciiInStyle(const Cell& c, const Style& s) {
  return isAscii(contentInStyle(c, s)) && c.fg == s.fg && c.bg == s.bg;
}

// Writes cell `j`, printable ASCII whose content in the style `s` is `content`, and the cells
// after it eight at a time when the eighth is ASCII in this style as well (then all eight often
// are), else one by one while they are (fewer than eight then); returns the first cell left.
inline __attribute__((always_inline)) size_t putAscii(const Cell* cells, size_t j, size_t length, const Style& s,
                                                    uint32_t content, char*& text) {
  if (j + 8 <= length && isAsciiInStyle(cells[j + 7], s)) {
    const size_t next = putAsciiGroups(cells, j, length, s, text);
    if (next != j) return next;
  }
  char* t = text;
  for (;;) {
    *t++ = static_cast<char>(content);
    if (++j == length || !isAsciiInStyle(cells[j], s)) break;
    content = contentInStyle(cells[j], s);
  }
  text = t;
  return j;
}

// The colours of a cell in one word.
uint64_t coloursOf(const Cell& c) {
  static_assert(offsetof(Cell, bg) == offsetof(Cell, fg) + 4);
  uint64_t v;
  std::memcpy(&v, &c.fg, 8);
  return v;
}

// Writes the wide characters from `j` on, each followed by its right half, all in the style `s`
// without extras (the cell at `j` is known to be one), as a wide-run record. Returns the cell
// after the last. (A lone wide character takes a byte more that way than as a pair record, but
// amid other text runs of one and of more come in no order a branch could learn.)
size_t putWideCharacters(const Cell* cells, size_t j, size_t length, const Style& s, char*& text) {
  const uint32_t wide = s.attrs | Cell::kWide;
  const uint32_t spacer = s.attrs | Cell::kSpacer;
  const uint64_t colours = coloursOf(Cell{0, s.fg, s.bg});
  auto isWideHere = [&](size_t k) {
    return k + 1 < length && (cells[k].ch & ~Cell::kCodeMask) == wide && cells[k + 1].ch == spacer &&
           coloursOf(cells[k]) == colours && coloursOf(cells[k + 1]) == colours;
  };
  char* const head = text;
  char* t = head + 2;  // the header and the count
  size_t n = 0;
  do {
    t = putCodepoint3(t, cells[j].ch & Cell::kCodeMask);
    j += 2;
    ++n;
  } while (n < kMaxWideRun && isWideHere(j));
  head[0] = static_cast<char>(kWideRun);
  head[1] = static_cast<char>(n);
  text = t;
  return j;
}

// putRunText for a style with a link or an underline colour: that style lives in each cell's
// extra, so every cell of the run has one (the right half of a wide character too) and each is
// written on its own, never as a pair.
size_t putLinkedRunText(const Row& row, size_t j, size_t length, const Style& s, char*& text) {
  const Cell* cells = row.cells.data();
  char* t = text;
  while (j < length) {
    const Cell& c = cells[j];
    if (c.fg != s.fg || c.bg != s.bg) break;
    const uint32_t content = contentInStyle(c, s);
    if ((content & Cell::kAttrMask) || !(content & Cell::kExtra)) break;
    const CellExtra& e = (*row.extras)[content & Cell::kCodeMask];
    if (e.link != s.link || e.underlineColor != s.underlineColor) break;
    t = putCellText(t, content, e.text.data(), e.text.size(), false);
    ++j;
  }
  text = t;
  return j;
}

// Writes the text records of the cells from `j` on that are of the style `s` (attributes,
// colours, and link and underline colour); returns the first cell of another style.
size_t putRunText(const Row& row, size_t j, size_t length, const Style& s, char*& text) {
  if (s.link || s.underlineColor) return putLinkedRunText(row, j, length, s, text);
  const Cell* cells = row.cells.data();
  const uint64_t colours = coloursOf(Cell{0, s.fg, s.bg});
  // The right half of a wide character, as printing leaves it in this run's style.
  const Cell spacer{s.attrs | Cell::kSpacer, s.fg, s.bg};
  char* t = text;
  while (j < length) {
    const Cell& c = cells[j];
    if (coloursOf(c) != colours) break;
    const uint32_t content = contentInStyle(c, s);
    if (isAscii(content)) {  // printable ASCII in one cell: the common case
      j = putAscii(cells, j, length, s, content, t);
      continue;
    }
    if (content - 0x80 < Cell::kCodeMask + 1 - 0x80) {  // any other character in one cell, no flags
      t = putUtf8(t, content);
      ++j;
      continue;
    }
    const bool pair = (content & Cell::kWide) && j + 1 < length && cells[j + 1] == spacer;
    if (pair && (content & ~Cell::kCodeMask) == Cell::kWide) {
      j = putWideCharacters(cells, j, length, s, t);
      continue;
    }
    if (content & Cell::kAttrMask) break;
    if (content & Cell::kExtra) {
      const CellExtra& e = (*row.extras)[content & Cell::kCodeMask];
      if (e.link || e.underlineColor) break;
      t = putCellText(t, content, e.text.data(), e.text.size(), pair);
    } else {
      const char32_t cp = content & Cell::kCodeMask;
      t = putCellText(t, content, &cp, cp ? 1 : 0, pair);
    }
    j += pair ? 2 : 1;
  }
  text = t;
  return j;
}

inline __attribute__((always_inline)) char* grownTo(std::string& buffer, size_t size) {
  size += kSlack;
  if (buffer.size() < size) [[unlikely]] buffer.resize(size);
  return buffer.data();
}

}  // namespace

size_t CompactEncoder::encode(const Row& row, size_t length) {
  m_headerBytes = m_runBytes = m_textBytes = 0;
  if (length == 0) return 0;
  // Room for the worst case: every cell its own run, every extra a full cluster.
  size_t textBound = kMaxPlainCellBytes * length;
  if (row.extras) {
    textBound += row.extras->size() * (2 + 4 * Cluster::kMaxCodepoints);
  }
  char* const runStart = grownTo(m_runs, kMaxRunBytes * length);
  char* const textStart = grownTo(m_text, textBound);
  char* r = runStart;
  char* t = textStart;

  const Cell* cells = row.cells.data();
  for (size_t i = 0; i < length;) {
    // A run: the cells from i on that share the first one's style.
    const Cell& first = cells[i];
    const CellExtra* firstExtra = row.extra(first);
    const Style s{first.ch & Cell::kAttrMask, first.fg, first.bg, firstExtra ? firstExtra->link : 0,
                  firstExtra ? firstExtra->underlineColor : 0};
    const size_t end = putRunText(row, i, length, s, t);
    r = putRun(r, static_cast<uint32_t>(end - i), s);
    i = end;
  }

  m_runBytes = static_cast<size_t>(r - runStart);
  m_textBytes = static_cast<size_t>(t - textStart);
  m_headerBytes = static_cast<size_t>(putVarint(m_header, static_cast<uint32_t>(m_runBytes)) - m_header);
  return size();
}

void CompactEncoder::copyTo(char* out) const {
  std::memcpy(out, m_header, m_headerBytes);
  std::memcpy(out + m_headerBytes, m_runs.data(), m_runBytes);
  std::memcpy(out + m_headerBytes + m_runBytes, m_text.data(), m_textBytes);
}

void decodeCompactRow(const char* bytes, size_t cellCount, Row& out) {
  out.cells.resize(cellCount);
  if (out.extras) out.extras->clear();
  out.blankFrom = Row::kUnknown;
  if (cellCount == 0) return;
  const auto* r = reinterpret_cast<const unsigned char*>(bytes);
  const uint32_t runBytes = getVarint(r);
  const unsigned char* runsEnd = r + runBytes;
  const unsigned char* t = runsEnd;
  Cell* cells = out.cells.data();
  size_t col = 0;
  char32_t cluster[kMaxClusterCodepoints];
  while (r < runsEnd) {
    uint32_t count;
    const Style s = getRun(r, count);
    const bool styleInExtra = s.link || s.underlineColor;
    for (const size_t end = col + count; col < end; ++col) {
      const uint8_t b = *t;
      if (b >= 0x20) {  // a one-cell character without flags
        cells[col] = Cell{s.attrs | static_cast<uint32_t>(getUtf8(t)), s.fg, s.bg};
        if (styleInExtra) {
          CellExtra& e = out.extraFor(col);
          e.link = s.link;
          e.underlineColor = s.underlineColor;
        }
        continue;
      }
      ++t;
      if (b == kWideRun) {
        const Cell spacer{s.attrs | Cell::kSpacer, s.fg, s.bg};
        for (uint32_t n = *t++; n > 0; --n, col += 2) {
          cells[col] = Cell{s.attrs | Cell::kWide | static_cast<uint32_t>(getCodepoint3(t)), s.fg, s.bg};
          cells[col + 1] = spacer;
        }
        --col;  // the loop steps past the last right half
        continue;
      }
      const uint32_t flags = ((b & kWideBit) ? Cell::kWide : 0) | ((b & kSpacerBit) ? Cell::kSpacer : 0);
      size_t n = 0;
      if (b & kClusterBit) {
        n = *t++;
        for (size_t k = 0; k < n; ++k) cluster[k] = getUtf8(t);
      } else if (!(b & kEmptyBit)) {
        cluster[0] = getUtf8(t);
        n = 1;
      }
      const char32_t code = n == 1 ? cluster[0] : 0;
      cells[col] = Cell{s.attrs | flags | static_cast<uint32_t>(code), s.fg, s.bg};
      if (styleInExtra || n > 1) {
        CellExtra& e = out.extraFor(col);
        if (n > 1) e.text.assign(cluster, n);
        e.link = s.link;
        e.underlineColor = s.underlineColor;
      }
      if (b & kPairBit) cells[++col] = Cell{s.attrs | Cell::kSpacer, s.fg, s.bg};
    }
  }
}

}  // namespace pylon::vt
