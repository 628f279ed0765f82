#include "terminal/char_class.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace pylon::vt::chars {

namespace {

constexpr char32_t kLatinEnd = 0x300;

// Cells a code point takes: one below U+0300 (Latin text never changes width), else utf8proc's
// width capped at two, and one for an unassigned code point (it may be a character newer than
// the tables; one cell keeps the line readable).
int cellWidth(char32_t cp, const utf8proc_property_t* p) {
  if (cp < kLatinEnd) return 1;
  if (p->charwidth == 0 && p->category == UTF8PROC_CATEGORY_CN) return 1;
  return std::min<int>(p->charwidth, 2);
}

bool startsOwnCluster(int boundClass, int width) {
  if (width == 0) return false;
  return boundClass == UTF8PROC_BOUNDCLASS_OTHER || boundClass == UTF8PROC_BOUNDCLASS_LV ||
         boundClass == UTF8PROC_BOUNDCLASS_LVT || boundClass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
}

}  // namespace

namespace {

// The properties of a code point with the utf8proc properties `p`.
uint8_t fromProperty(char32_t cp, const utf8proc_property_t* p) {
  const int width = cellWidth(cp, p);
  const int boundClass = p->boundclass;
  return static_cast<uint8_t>(width | boundClass << kClassShift | (startsOwnCluster(boundClass, width) ? kStarter : 0));
}

}  // namespace

uint8_t compute(char32_t cp) {
  if (cp > 0x10FFFF) cp = 0x10FFFF;  // a noncharacter: unassigned, one cell
  return fromProperty(cp, utf8proc_get_property(static_cast<utf8proc_int32_t>(cp)));
}

class Table {
 public:
  Table() {
    constexpr int kBits = Lookup::kBlockBits;
    constexpr size_t kBlockSize = size_t{1} << kBits;
    constexpr size_t kRuns = Lookup::kEnd >> kBits;
    std::map<std::array<uint8_t, kBlockSize>, uint16_t> seen;
    std::array<uint8_t, kBlockSize> block;
    m_table.resize(Lookup::kBlocksAt);  // the block numbers; the blocks follow
    // Neighbouring code points mostly share utf8proc's entry: the properties are worked out again
    // only where the entry changes, or where the rule for Latin text ends.
    const utf8proc_property_t* last = nullptr;
    uint8_t lastProps = 0;
    for (size_t b = 0; b < kRuns; ++b) {
      for (size_t i = 0; i < kBlockSize; ++i) {
        const auto cp = static_cast<char32_t>(b << kBits | i);
        const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
        if (p != last || cp == kLatinEnd) {
          last = p;
          lastProps = fromProperty(cp, p);
        }
        block[i] = lastProps;
      }
      auto [it, added] = seen.try_emplace(block, static_cast<uint16_t>(seen.size()));
      if (added) m_table.insert(m_table.end(), block.begin(), block.end());
      std::memcpy(m_table.data() + sizeof(uint16_t) * b, &it->second, sizeof(uint16_t));
    }
    m_lookup.m_table = m_table.data();
  }

  Lookup lookup() const { return m_lookup; }

 private:
  std::vector<uint8_t> m_table;
  Lookup m_lookup;
};

Lookup lookup() {
  static const Table table;  // thread-safe initialisation
  return table.lookup();
}

}  // namespace pylon::vt::chars
