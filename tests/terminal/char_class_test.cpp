// The character table and the short cut it gives printing: both must say what utf8proc's rules
// say, for every code point and for every class a character can follow.
#include "terminal/char_class.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <vector>

namespace pylon::vt::chars {
namespace {

TEST(CharClassTest, TableHoldsTheComputedPropertiesOfEveryCodePoint) {
  const Lookup table = lookup();
  size_t differing = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) differing += table.of(cp) != compute(cp) ? 1 : 0;
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(table.of(0x110000), compute(0x10FFFF));  // beyond Unicode: as an unassigned code point
  for (char32_t cp = 0x20; cp < 0x7F; ++cp) EXPECT_EQ(table.of(cp), kPrintableAscii) << static_cast<uint32_t>(cp);
}

TEST(CharClassTest, WidthsFollowTheEngineRule) {
  const struct {
    char32_t cp;
    int width;
  } cases[] = {
      {'a', 1},     {0xE9, 1},    {0xAD, 1},     // Latin, and the soft hyphen, are one cell
      {0x301, 0},   {0x200D, 0},  {0xFE0F, 0},   // marks, joiner and selector add nothing
      {0x4E2D, 2},  {0xAC00, 2},  {0x3042, 2},   // ideograph, Hangul syllable, kana
      {0xFF21, 2},  {0x1F600, 2}, {0x20000, 2},  // fullwidth form, emoji, ideograph of plane 2
      {0x0438, 1},  {0x05D0, 1},  {0x0E01, 1},   // Cyrillic, Hebrew, Thai
      {0x0378, 1},  {0xE0000, 1},                // unassigned: one cell
  };
  for (const auto& c : cases) EXPECT_EQ(width(of(c.cp)), c.width) << std::hex << static_cast<uint32_t>(c.cp);
}

// quickJoin, where it answers, must agree with utf8proc_grapheme_break_stateful: on whether
// the code point breaks from what came before, and on the state the rules hold afterwards.
TEST(CharClassTest, QuickJoinAgreesWithTheBreakRules) {
  // One or more code points of every boundary class, and ones printing meets often.
  const std::vector<char32_t> sample = {
      'a',     ' ',     0xE9,    0xA9,    0xAD,    0x301,   0x36F,   0x489,   0x600,   0x627,   0x64B,
      0x903,   0x915,   0x94D,   0xE01,   0xE33,   0x1100,  0x1161,  0x11A8,  0x200B,  0x200C,  0x200D,
      0x2764,  0x3042,  0x3099,  0x4E2D,  0xAC00,  0xAC01,  0xFE0E,  0xFE0F,  0xFF21,  0x1F1E6, 0x1F1E9,
      0x1F3FB, 0x1F468, 0x1F600, 0x1F9D1, 0xE0041, 0x20000, 0x0378,  0xE000,
  };
  std::vector<int> states = {0};
  for (int s = UTF8PROC_BOUNDCLASS_OTHER; s <= UTF8PROC_BOUNDCLASS_E_ZWG; ++s) states.push_back(s);
  int answered = 0;
  for (char32_t before : sample) {
    for (int state : states) {
      for (char32_t cp : sample) {
        const int classBefore = state != 0 ? state : boundClass(of(before));
        const Join join = quickJoin(of(cp), classBefore);
        if (join == Join::ask) continue;
        ++answered;
        utf8proc_int32_t rulesState = state;
        const bool breaks = utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(before),
                                                             static_cast<utf8proc_int32_t>(cp), &rulesState);
        const auto where = ::testing::Message() << std::hex << "U+" << static_cast<uint32_t>(before) << " (state "
                                                << std::dec << state << std::hex << ") then U+"
                                                << static_cast<uint32_t>(cp);
        EXPECT_EQ(join == Join::starts, breaks) << where;
        EXPECT_EQ(rulesState, boundClass(of(cp))) << where;
      }
    }
  }
  EXPECT_GT(answered, 1000);  // the short cut is taken for most pairs
}

}  // namespace
}  // namespace pylon::vt::chars
