// What printing asks of every code point: the cells it takes and its class under the grapheme
// cluster rules, in one byte from one table lookup.
//
// The table is built from utf8proc once, on first use. It covers planes 0 and 1, where nearly
// all text lives (code points above are asked of utf8proc directly), in blocks of 256 code
// points; identical blocks are stored once, so a run of one script reads a few cache lines.
#pragma once

#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pylon::vt::chars {

// Layout of the byte.
inline constexpr uint8_t kWidthMask = 3;  // cells: 0, 1 or 2
inline constexpr int kClassShift = 2;     // bits 2-6: the UTF8PROC_BOUNDCLASS_* of the code point
inline constexpr uint8_t kClassMask = 0x1F;
// The code point begins a cluster of its own unless the one before it holds on to what follows
// (see quickJoin below): it is a letter, symbol or emoji of one or two cells, of the class "Other",
// a Hangul syllable or an extended pictographic.
inline constexpr uint8_t kStarter = 0x80;

// The properties of every printable ASCII character.
inline constexpr uint8_t kPrintableAscii = 1 | UTF8PROC_BOUNDCLASS_OTHER << kClassShift | kStarter;

// The properties as the rules of the engine put them, asked of utf8proc (what the table holds;
// for code points above plane 1, and for tests).
uint8_t compute(char32_t cp);

class Table;

// Reads the table; one pointer, to keep in a register through a loop over many code points.
class Lookup {
 public:
  static constexpr char32_t kEnd = 0x20000;  // planes 0 and 1
  static constexpr int kBlockBits = 8;
  // The table's bytes: the block number of each run of 256 code points (two bytes each, in the
  // machine's order), then the distinct blocks one after the other.
  static constexpr size_t kBlocksAt = (kEnd >> kBlockBits) * sizeof(uint16_t);

  // The properties of any code point (above U+10FFFF: those of an unassigned one).
  uint8_t of(char32_t cp) const {
    if (cp >= kEnd) return compute(cp);
    uint16_t block;
    std::memcpy(&block, m_table + sizeof(uint16_t) * (cp >> kBlockBits), sizeof block);
    return m_table[kBlocksAt + (size_t{block} << kBlockBits | (cp & ((1u << kBlockBits) - 1)))];
  }

 private:
  friend class Table;
  const uint8_t* m_table = nullptr;
};

// The table, built on first use (safe from any thread).
Lookup lookup();

inline uint8_t of(char32_t cp) { return lookup().of(cp); }

inline int width(uint8_t props) { return props & kWidthMask; }
inline int boundClass(uint8_t props) { return props >> kClassShift & kClassMask; }

// How a code point meets the cluster before it, where the class before settles it without the
// full break rules: `before` is the grapheme break state (utf8proc's, or the class of the code
// point before while that state is at its start). Where the answer is starts or extends, the
// break state afterwards is the code point's own class.
enum class Join : uint8_t { starts, extends, ask };

namespace detail {
constexpr uint32_t bit(int boundClass) { return 1u << boundClass; }
// Classes that hold on to a following starter: a prepended character, a leading Hangul consonant
// (it joins a syllable) and the joiner of an emoji sequence (it joins a pictograph).
inline constexpr uint32_t kHoldsStarter = bit(UTF8PROC_BOUNDCLASS_PREPEND) | bit(UTF8PROC_BOUNDCLASS_L) |
                                          bit(UTF8PROC_BOUNDCLASS_ZWJ) | bit(UTF8PROC_BOUNDCLASS_E_ZWG);
// Classes a mark does not simply extend: controls end a cluster, and an emoji folds its marks in
// (the rules must remember it for a joiner that follows).
inline constexpr uint32_t kTakesNoPlainMark = bit(UTF8PROC_BOUNDCLASS_START) | bit(UTF8PROC_BOUNDCLASS_CR) |
                                              bit(UTF8PROC_BOUNDCLASS_LF) | bit(UTF8PROC_BOUNDCLASS_CONTROL) |
                                              bit(UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC);
}  // namespace detail

inline Join quickJoin(uint8_t props, int before) {
  if ((props & kStarter) && !(detail::kHoldsStarter >> before & 1)) return Join::starts;
  if (boundClass(props) == UTF8PROC_BOUNDCLASS_EXTEND && !(detail::kTakesNoPlainMark >> before & 1)) {
    return Join::extends;
  }
  return Join::ask;
}

}  // namespace pylon::vt::chars
