// Lines in the scrollback are stored compactly: every kind of cell must come back exactly, and
// everything that reads lines (text, selection, search, links, reflow) must work on them.
#include <gtest/gtest.h>

#include "terminal/text_snapshot.h"
#include "terminal/view_controller.h"
#include "terminal_test_util.h"

namespace pylon::vt::test {
namespace {

// What a cell means, whatever its representation (a lone code point may sit in an extra).
struct CellMeaning {
  uint32_t flags;  // wide, spacer and the attributes
  uint32_t fg;
  uint32_t bg;
  std::u32string text;
  uint32_t link;
  uint32_t underlineColor;
  bool operator==(const CellMeaning&) const = default;
};

void PrintTo(const CellMeaning& m, std::ostream* os) {
  *os << "{flags " << std::hex << m.flags << " fg " << m.fg << " bg " << m.bg << " text";
  for (char32_t c : m.text) *os << " U+" << static_cast<uint32_t>(c);
  *os << " link " << m.link << " ul " << m.underlineColor << std::dec << "}";
}

std::vector<CellMeaning> meaning(const Row& row, size_t length) {
  std::vector<CellMeaning> out;
  for (size_t i = 0; i < length; ++i) {
    const Cell& c = row.cells[i];
    CellMeaning m{c.ch & (Cell::kWide | Cell::kSpacer | Cell::kAttrMask), c.fg, c.bg, {}, 0, 0};
    if (const CellExtra* e = row.extra(c)) {
      m.text = e->text;
      m.link = e->link;
      m.underlineColor = e->underlineColor;
    } else if (char32_t cp = c.ch & Cell::kCodeMask) {
      m.text.push_back(cp);
    }
    out.push_back(std::move(m));
  }
  return out;
}

// Screen row 0 as written, then the same line once it has scrolled into the scrollback.
TEST(CompactScrollbackTest, EveryKindOfCellComesBackFromTheScrollback) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"plain text and trailing blanks", "plain   "},
      {"wide characters", "a\xe4\xb8\xad" "b\xe6\x96\x87"},
      {"combining marks", "e\xcc\x81 a\xcc\x88\xcc\xa3 x"},
      {"emoji sequences",
       "\xf0\x9f\x98\x80"                                                                  // 😀
       "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"          // family (ZWJ)
       "\xf0\x9f\x87\xa7\xf0\x9f\x87\xac"                                                  // flag
       "1\xef\xb8\x8f\xe2\x83\xa3"                                                         // keycap
       "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"                                                  // skin tone
       "\xe2\x9d\xa4\xef\xb8\x8f"},                                                        // ❤️
      {"hyperlinks", "a\x1b]8;;https://x.test/a\x07link\x1b]8;;\x07 \x1b]8;id=2;https://y.test/\x07" "e\xcc\x81\x1b]8;;\x07"},
      {"wide characters and marks in a link and under a coloured underline",
       "\x1b]8;;https://x.test/\x07\xe4\xb8\xad" "e\xcc\x81\x1b]8;;\x07\x1b[4;58;5;9m\xe6\x96\x87x\x1b[m"},
      {"underline styles and colours",
       "\x1b[4:3;58;2;1;2;3mcurly\x1b[4:4;58;5;9mdot\x1b[21;59mdbl\x1b[4:5mdash\x1b[m"},
      {"every attribute",
       "\x1b[1ma\x1b[2mb\x1b[22;3mc\x1b[5md\x1b[7me\x1b[8mf\x1b[9mg\x1b[53mh\x1b[mi\x1b[1;2;3;5;7;8;9;53;4mj\x1b[m"},
      {"default, palette and RGB colours",
       "a\x1b[31mb\x1b[38;5;200mc\x1b[38;2;255;254;253md\x1b[48;5;17me\x1b[48;2;1;0;255mf\x1b[97;107mg\x1b[m"},
      {"coloured blanks", "x\x1b[41m   \x1b[m"},
      {"erased line with a background", "\x1b[44m\x1b[2K\x1b[m"},
      {"a wide character that does not fit", "0123456789A\xe4\xb8\xad"},
      {"a line that wraps", "0123456789ABCDEFGH"},
      {"nothing", ""},
  };
  for (const auto& [name, bytes] : cases) {
    TestTerminal t(12, 3, 10);
    t << bytes;
    std::vector<Row> written;
    for (int y = 0; y < 2; ++y) written.push_back(t.term.screenRow(y).clone());
    t << "\x1b[3S";  // every row into the scrollback
    ASSERT_EQ(t.term.scrollbackSize(), 3u) << name;
    for (int y = 0; y < 2; ++y) {
      const Row& stored = t.term.line(t.term.firstLine() + y);
      const Row& before = written[static_cast<size_t>(y)];
      const size_t expected = before.wrapped ? before.cells.size() : before.usedLength();
      EXPECT_EQ(stored.wrapped, before.wrapped) << name << ", row " << y;
      ASSERT_EQ(stored.cells.size(), expected) << name << ", row " << y;
      EXPECT_EQ(meaning(stored, expected), meaning(before, expected)) << name << ", row " << y;
    }
  }
}

// Cells the parser never makes, put together by hand: the format keeps them all the same.
TEST(CompactScrollbackTest, UnusualCellsRoundTrip) {
  Row row;
  row.reset(320, Cell{});
  row.cells[0] = Cell{0x01, 0, 0};                                  // a control code point
  row.cells[1] = Cell{0x1FFFFF | Cell::kBold, color::kMask, color::kMask};  // largest values
  row.cells[2] = Cell{Cell::kItalic, color::palette(3), 0};         // an empty cell with a style
  row.extraFor(3).link = 77;                                        // an empty cell with a link
  row.cells[4] = Cell{'w' | Cell::kWide, 0, 0};                     // a wide cluster of 16
  row.extraFor(4).text = U"w\u0301\u0302\u0303\u0304\u0305\u0306\u0307\u0308\u0309\u030a\u030b\u030c\u030d\u030e\u030f";
  row.cells[5] = Cell{Cell::kSpacer, 0, 0};
  row.cells[6] = Cell{0x7F, 0, 0};
  row.cells[7] = Cell{'x', 0, 0};
  row.extraFor(7).underlineColor = color::rgb(9, 8, 7);             // one code point in an extra
  row.cells[8] = Cell{0xD800, 0, 0};                                // a lone surrogate
  // Past 127 cells and 127 runs: counts that take more than one byte.
  for (size_t i = 9; i < 320; ++i) {
    row.cells[i] = Cell{static_cast<uint32_t>('a' + i % 26), color::palette(static_cast<uint32_t>(i / 2 % 256)), 0};
  }
  row.wrapped = true;

  Scrollback sb(4);
  sb.push(row);
  Row empty;
  empty.reset(80, Cell{});
  sb.push(empty);
  ASSERT_EQ(sb.size(), 2u);
  const Row& back = sb.at(0);
  EXPECT_TRUE(back.wrapped);
  ASSERT_EQ(back.cells.size(), row.cells.size());
  EXPECT_EQ(meaning(back, 320), meaning(row, 320));
  EXPECT_TRUE(sb.at(1).cells.empty());
  EXPECT_FALSE(sb.at(1).wrapped);
}

// Wide characters one after the other are stored as one record: it must end wherever the next
// cell is not such a character with its right half, in the same style, and split when too long.
TEST(CompactScrollbackTest, RowsOfWideCharactersRoundTrip) {
  const Cell spacer{Cell::kSpacer, 0, 0};
  auto wide = [](char32_t cp, uint32_t fg = 0) { return Cell{Cell::kWide | static_cast<uint32_t>(cp), fg, 0}; };
  struct Case {
    const char* name;
    std::vector<Cell> cells;
  };
  std::vector<Cell> many;  // more than a record counts
  for (int i = 0; i < 300; ++i) {
    many.push_back(wide(static_cast<char32_t>(i % 2 ? 0x4E00 + i : 0x1F600 + i % 64)));
    many.push_back(spacer);
  }
  const std::vector<Case> cases = {
      {"a run and a lone one", {wide(0x4E2D), spacer, wide(0x6587), spacer, Cell{'x', 0, 0}, wide(0xAC00), spacer}},
      {"a run up to the end", {Cell{'x', 0, 0}, wide(0x65E5), spacer, wide(0x672C), spacer, wide(0x8A9E), spacer}},
      {"the last one cut off by the length", {wide(0x4E2D), spacer, wide(0x6587), spacer, wide(0x5B57)}},
      {"a right half of another style", {wide(0x4E2D), spacer, wide(0x6587), Cell{Cell::kSpacer, 5, 0}, wide(0x5B57), spacer}},
      {"a wide character of another colour", {wide(0x4E2D), spacer, wide(0x6587, 7), Cell{Cell::kSpacer, 7, 0}}},
      {"a wide character without a right half", {wide(0x4E2D), spacer, wide(0x6587), Cell{'y', 0, 0}}},
      {"unusual code points", {wide(0), spacer, wide(0x01), spacer, wide('a'), spacer, wide(0x10FFFF), spacer, wide(0)}},
      {"more than one record holds", many},
  };
  for (const Case& c : cases) {
    Row row;
    row.reset(c.cells.size(), Cell{});
    std::copy(c.cells.begin(), c.cells.end(), row.cells.begin());
    row.extraFor(row.cells.size() - 1);  // a cell in an extra at the very end
    row.wrapped = true;
    Scrollback sb(2);
    sb.push(row);
    const Row& back = sb.at(0);
    ASSERT_EQ(back.cells.size(), row.cells.size()) << c.name;
    EXPECT_EQ(meaning(back, row.cells.size()), meaning(row, row.cells.size())) << c.name;
  }
}

// Many lines of all lengths through a small ring: lines cross block boundaries, blocks empty and
// are reused, the newest lines are taken back and pushed again, the limit changes.
TEST(CompactScrollbackTest, LinesSurviveBlocksFillingAndEmptying) {
  auto lineFor = [](int n) {
    Row r;
    const size_t length = n % 7 == 0 ? 0 : static_cast<size_t>(n * 37 % 2000);
    r.reset(length, Cell{});
    for (size_t i = 0; i < length; ++i) {
      r.cells[i] = Cell{n % 3 == 0 ? static_cast<uint32_t>(0x4E00 + i) : static_cast<uint32_t>('a' + (i + n) % 26),
                        n % 5 == 0 ? color::rgb(static_cast<uint32_t>(i), 0, 0) : 0, 0};
    }
    r.wrapped = n % 4 == 0 && length > 0;
    return r;
  };
  auto expectHolds = [&](const Scrollback& sb, int newest) {
    for (size_t i = 0; i < sb.size(); ++i) {
      const int n = newest - static_cast<int>(sb.size()) + 1 + static_cast<int>(i);
      const Row expected = lineFor(n);
      const Row& got = sb.at(i);
      ASSERT_EQ(got.cells.size(), expected.wrapped ? expected.cells.size() : expected.usedLength()) << "line " << n;
      ASSERT_EQ(meaning(got, got.cells.size()), meaning(expected, got.cells.size())) << "line " << n;
      ASSERT_EQ(got.wrapped, expected.wrapped) << "line " << n;
    }
  };

  Scrollback sb(300);
  int newest = -1;
  for (int n = 0; n < 3000; ++n) sb.push(lineFor(++newest));
  ASSERT_EQ(sb.size(), 300u);
  expectHolds(sb, newest);
  const size_t settled = sb.heapBytes();
  for (int n = 0; n < 3000; ++n) sb.push(lineFor(++newest));
  EXPECT_LT(sb.heapBytes(), settled * 3 / 2) << "memory stays level as lines come and go";

  for (int k = 0; k < 40; ++k) {
    const Row popped = sb.popNewest();
    const Row expected = lineFor(newest--);
    ASSERT_EQ(meaning(popped, popped.cells.size()), meaning(expected, popped.cells.size()));
  }
  expectHolds(sb, newest);
  for (int n = 0; n < 100; ++n) sb.push(lineFor(++newest));
  expectHolds(sb, newest);

  EXPECT_EQ(sb.setCapacity(50), 250u);
  expectHolds(sb, newest);
  sb.setCapacity(400);
  for (int n = 0; n < 500; ++n) sb.push(lineFor(++newest));
  EXPECT_EQ(sb.size(), 400u);
  expectHolds(sb, newest);
  sb.clear();
  EXPECT_EQ(sb.size(), 0u);
  EXPECT_EQ(sb.heapBytes(), 0u);
}

TEST(CompactScrollbackTest, ReadersWorkOnCompactedLines) {
  TestTerminal t(10, 3, 100);
  ViewController vc(t.term);
  t << "one \x1b[32mgreen\x1b[m\r\n"
    << "a\xe4\xb8\xad" "b e\xcc\x81t\xc3\xa9\r\n"      // a, 中, b, e with a combining acute, t, é
    << "\x1b]8;;https://x.test/\x07link\x1b]8;;\x07 wrapping on\r\n"          // wraps: "link wrapp" "ing on"
    << "x\r\ny\r\nz";
  ASSERT_EQ(t.term.firstLine(), 0);
  ASSERT_EQ(t.term.screenTop(), 4) << "the first four rows are in the scrollback";

  // Text and text positions.
  EXPECT_EQ(t.term.bufferText(), "one green\na\xe4\xb8\xad" "b e\xcc\x81t\xc3\xa9\nlink wrapping on\nx\ny\nz");
  EXPECT_EQ(t.term.cellAtTextIndex(1, 5), (Point{1, 5})) << "the mark is in the cell of its letter";
  EXPECT_EQ(t.term.cellAtTextIndex(1, 6), (Point{1, 6}));

  // Selection, by cells and by words.
  vc.selectRange({1, 2}, {2, 3});
  EXPECT_EQ(vc.selectedText(), "\xe4\xb8\xad" "b e\xcc\x81t\xc3\xa9\nlink");
  vc.startSelection({2, 1}, SelectionMode::word);
  EXPECT_EQ(vc.selectedText(), "link");

  // Search: the snapshot's text and the way back to cells.
  TextSnapshot snap(t.term);
  ASSERT_EQ(snap.line(1), u"a\u4e2db e\u0301t\u00e9");
  EXPECT_EQ(snap.cellsOf(1, 4, 6), (std::pair{Point{1, 5}, Point{1, 5}})) << "the letter and its mark";
  EXPECT_EQ(snap.cellsOf(2, 5, 13), (std::pair{Point{2, 5}, Point{3, 2}}));

  // Links and colours.
  const Row& linked = t.term.line(2);
  const CellExtra* e = linked.extra(linked.cells[0]);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(t.term.hyperlink(e->link), "https://x.test/");
  EXPECT_EQ(linked.extra(linked.cells[4]), nullptr) << "the link ends where it was closed";
  EXPECT_EQ(t.term.line(0).cells[4].fgColor(), color::palette(2));

  // Reflow narrower and back: the text, the link, the colour and the selection stay.
  vc.startSelection({3, 1}, SelectionMode::line);
  ASSERT_EQ(vc.selectedText(), "link wrapping on");
  const std::string text = t.term.bufferText();
  t.term.resize(4, 3);
  EXPECT_EQ(t.term.bufferText(), text);
  t.term.resize(10, 3);
  EXPECT_EQ(t.term.bufferText(), text);
  EXPECT_EQ(vc.selectedText(), "link wrapping on");
  const Row& again = t.term.line(2);
  ASSERT_NE(again.extra(again.cells[3]), nullptr);
  EXPECT_EQ(t.term.hyperlink(again.extra(again.cells[3])->link), "https://x.test/");
  EXPECT_EQ(t.term.line(0).cells[8].fgColor(), color::palette(2));
}

// References from line() stay good while a handful of other lines are read (callers compare
// two lines, or hold one while looking at its neighbours).
TEST(CompactScrollbackTest, TwoLinesCanBeHeldAtOnce) {
  TestTerminal t(10, 2, 100);
  for (int i = 0; i < 30; ++i) t << "line" + std::to_string(i) + "\r\n";
  const Row& a = t.term.line(3);
  const Row& b = t.term.line(4);
  for (int64_t n = 10; n < 10 + static_cast<int64_t>(Scrollback::kDecodedLines) - 2; ++n) t.term.line(n);
  EXPECT_EQ(a.codepoint(4), U'3');
  EXPECT_EQ(b.codepoint(4), U'4');
}

}  // namespace
}  // namespace pylon::vt::test
