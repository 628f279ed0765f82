// Scrollback, reflow and the text of the buffer.
#include <gtest/gtest.h>

#include "terminal/view_controller.h"
#include "terminal_test_util.h"

namespace pylon::vt::test {
namespace {

using Lines = std::vector<std::string>;

// Includes from and excludes to, each line ending in CR LF, so the cursor ends on a fresh blank
// row.
std::string numberedLines(int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i) s += "line" + std::to_string(i) + "\r\n";
  return s;
}

// 20 lines plus the blank cursor row fill 21 rows; with 4 on screen 17 scroll off and a capacity
// of 5 keeps line12 to line16. Line numbers count from the first line ever written, so the first
// kept one is 12 and the screen starts at 17.
TEST(ScrollbackTest, BoundedRingKeepsTheNewestLines) {
  TestTerminal t(10, 4, 5);
  t << numberedLines(0, 20);
  EXPECT_EQ(t.term.scrollbackSize(), 5u);
  EXPECT_EQ(t.scrollback(), (Lines{"line12", "line13", "line14", "line15", "line16"}));
  EXPECT_EQ(t.screen(), (Lines{"line17", "line18", "line19", ""}));
  EXPECT_EQ(t.term.firstLine(), 12);
  EXPECT_EQ(t.term.screenTop(), 17);
}

TEST(ScrollbackTest, TrailingBlanksAreNotStored) {
  TestTerminal t(80, 2, 10);
  t << "ab\r\n\x1b[41m   \x1b[m\r\n\r\n";
  EXPECT_EQ(t.term.line(0).cells.size(), 2u);
  EXPECT_EQ(t.term.line(1).cells.size(), 3u) << "coloured blanks are kept";
}

TEST(ScrollbackTest, EraseScrollbackAndRegionsThatDoNotFeedIt) {
  TestTerminal t(10, 4, 100);
  t << numberedLines(0, 10);
  // Ten lines plus the blank row on 4 rows push 7 into the scrollback.
  ASSERT_EQ(t.term.scrollbackSize(), 7u);
  t << "\x1b[3J";
  EXPECT_EQ(t.term.scrollbackSize(), 0u);
  EXPECT_EQ(t.screen(), (Lines{"line7", "line8", "line9", ""}));
  // Rows 1 to 3 form the region, so scrolling inside it leaves the bottom row alone and feeds
  // nothing to the scrollback.
  t << "\x1b[1;3r\x1b[3;1H\n\n";  // a region that does not cover the screen
  EXPECT_EQ(t.term.scrollbackSize(), 0u);
}

TEST(ScrollbackTest, ZeroCapacityDropsLines) {
  TestTerminal t(10, 2, 0);
  t << numberedLines(0, 5);
  EXPECT_EQ(t.term.scrollbackSize(), 0u);
  // With no capacity every line that scrolls off is lost; only line4 and the cursor row remain.
  EXPECT_EQ(t.screen(), (Lines{"line4", ""}));
}

TEST(ScrollbackTest, ShrinkingTheLimitDropsTheOldestLinesAndEverythingOnThem) {
  TestTerminal t(10, 4, 100);
  ViewController vc(t.term);
  int dropNotices = 0;
  vc.onSearchMarksDropped.set(&t, [&] { ++dropNotices; });
  // a prompt mark on line 1 and one on line 25
  t << "line0\r\n\x1b]133;A\x07" << numberedLines(1, 25) << "\x1b]133;A\x07" << numberedLines(25, 30);
  ASSERT_EQ(t.term.scrollbackSize(), 27u);
  ASSERT_EQ(t.term.shellMarks().commands().size(), 2u);
  const int early = vc.addHighlight({2, 0}, {2, 4}, 0xFF00FF00);
  const int late = vc.addHighlight({20, 0}, {20, 4}, 0xFF00FF00);
  vc.setSearchMarks(&t, {{{3, 0}, {3, 3}}, {{18, 0}, {18, 3}}}, 1, 1, 2);
  vc.selectRange({5, 0}, {6, 2});
  const uint64_t generation = t.term.contentGeneration();

  t.term.setScrollbackLimit(10);
  EXPECT_EQ(t.term.scrollbackCapacity(), 10u);
  EXPECT_EQ(t.term.scrollbackSize(), 10u);
  EXPECT_EQ(t.term.firstLine(), 17);
  EXPECT_EQ(t.term.screenTop(), 27) << "line numbers stay on their text";
  EXPECT_EQ(t.term.rangeText({17, 0}, {17, 9}), "line17");
  EXPECT_EQ(t.term.rangeText({27, 0}, {27, 9}), "line27");
  EXPECT_TRUE(t.term.line(16).cells.empty());
  EXPECT_GT(t.term.contentGeneration(), generation);
  EXPECT_EQ(dropNotices, 1);
  EXPECT_FALSE(vc.highlights().contains(early));
  EXPECT_TRUE(vc.highlights().contains(late));
  ASSERT_EQ(vc.searchMarks().size(), 1u);
  EXPECT_EQ(vc.searchMarks()[0].start, (Point{18, 0}));
  EXPECT_EQ(vc.currentSearchMark(), 0);
  EXPECT_FALSE(vc.hasSelection());
  ASSERT_EQ(t.term.shellMarks().commands().size(), 1u);
  EXPECT_EQ(t.term.shellMarks().commands()[0].prompt.line, 25);

  // The same limit again changes nothing.
  t.term.setScrollbackLimit(10);
  EXPECT_EQ(dropNotices, 1);
  EXPECT_EQ(t.term.firstLine(), 17);
}

TEST(ScrollbackTest, GrowingTheLimitKeepsTheLinesAndFillsUpToIt) {
  TestTerminal t(10, 4, 5);
  t << numberedLines(0, 20);
  ASSERT_EQ(t.term.firstLine(), 12);
  // A larger limit does not bring back lines already dropped; line12 stays first.
  t.term.setScrollbackLimit(8);
  EXPECT_EQ(t.term.firstLine(), 12);
  EXPECT_EQ(t.scrollback(), (Lines{"line12", "line13", "line14", "line15", "line16"}));
  t << numberedLines(20, 25);  // five more lines: three fit, two push the oldest out
  EXPECT_EQ(t.term.scrollbackSize(), 8u);
  EXPECT_EQ(t.term.firstLine(), 14);
  EXPECT_EQ(t.scrollback(), (Lines{"line14", "line15", "line16", "line17", "line18", "line19", "line20", "line21"}));
  EXPECT_EQ(t.screen(), (Lines{"line22", "line23", "line24", ""}));
  // A zero limit empties the scrollback, and the text is the screen alone, its blank last row
  // trimmed.
  t.term.setScrollbackLimit(0);
  EXPECT_EQ(t.term.scrollbackSize(), 0u);
  EXPECT_EQ(t.term.firstLine(), t.term.screenTop());
  EXPECT_EQ(t.term.bufferText(), "line22\nline23\nline24");
}

TEST(BufferTextTest, WrappedLinesJoinAndLinesAreTrimmed) {
  TestTerminal t(5, 3, 100);
  t << "hello world\r\nab   \r\n";
  // The wrapped rows rejoin with no newline, and the spaces after "ab" are trimmed.
  EXPECT_EQ(t.term.bufferText(), "hello world\nab");
  // rows: "hello", " worl", "d"
  EXPECT_EQ(t.term.rangeText({0, 3}, {1, 1}), "lo w");
  EXPECT_EQ(t.term.rangeText({1, 1}, {0, 3}), "lo w") << "ends in any order";
  // Row 1 column 4 is "l", row 2 is "d", a newline marks the real line end, and row 3 gives "ab"
  // trimmed.
  EXPECT_EQ(t.term.rangeText({1, 4}, {3, 4}), "ld\nab");
}

TEST(BufferTextTest, WideCharactersAndMarks) {
  TestTerminal t(5, 2, 100);
  t << "ab\xe4\xb8\xad\xe4\xb8\xad" "e\xcc\x81";
  // the second wide character did not fit on the first row: no blank between them
  EXPECT_EQ(t.term.bufferText(), "ab\xe4\xb8\xad\xe4\xb8\xad" "e\xcc\x81");
}

TEST(BufferTextTest, TextIndexesMapToCells) {
  TestTerminal t(5, 4, 100);
  t << "ab\xe4\xb8\xad" "e\xcc\x81xyz\r\nnext";  // rows: "ab中e" + mark, "xyz"; then "next"
  // code points: a b 中 e ◌́ x y z
  const std::vector<std::pair<size_t, Point>> cases = {
      {0, {0, 0}}, {2, {0, 2}}, {3, {0, 4}}, {4, {0, 4}}, {5, {1, 0}}, {7, {1, 2}},
  };
  // The wide character fills columns 2 and 3, so "e" is at column 4, and its combining mark, index
  // 4, maps to that same cell.
  for (const auto& [index, cell] : cases) EXPECT_EQ(t.term.cellAtTextIndex(0, index), cell) << index;
  EXPECT_EQ(t.term.cellAtTextIndex(2, 1), (Point{2, 1}));
}

TEST(ReflowTest, NarrowingRewrapsAndWideningJoins) {
  TestTerminal t(10, 4, 100);
  t << "0123456789abcdef\r\nshort\r\n$ ";
  // At width 5 the long line takes four rows and "short" and "$" two more; six rows on a four-row
  // screen send the first two to the scrollback.
  t.term.resize(5, 4);
  // the screen ends with the cursor's line; what does not fit above goes to the scrollback
  EXPECT_EQ(t.scrollback(), (Lines{"01234", "56789"}));
  EXPECT_EQ(t.screen(), (Lines{"abcde", "f", "short", "$"}));
  EXPECT_EQ(t.term.bufferText(), "0123456789abcdef\nshort\n$");
  t.term.resize(20, 4);
  EXPECT_EQ(t.screen(), (Lines{"0123456789abcdef", "short", "$", ""}));
  // Widening rejoins everything onto the screen; the cursor stays after "$ " at column 2 although
  // the displayed row is trimmed to "$".
  EXPECT_EQ(t.cursor(), (std::pair{2, 2}));
  EXPECT_EQ(t.term.scrollbackSize(), 0u);
}

TEST(ReflowTest, CursorStaysOnItsText) {
  TestTerminal t(10, 3, 100);
  // At width 10 the text wraps to "abcdefghij" and "klmno"; row 2 column 3 is "m".
  t << "abcdefghijklmno\x1b[2;3H";  // on 'm'
  t.term.resize(4, 6);
  auto [row, col] = t.cursor();
  EXPECT_EQ(t.term.screenRow(row).codepoint(static_cast<size_t>(col)), U'm');
  t.term.resize(30, 3);
  std::tie(row, col) = t.cursor();
  EXPECT_EQ(t.term.screenRow(row).codepoint(static_cast<size_t>(col)), U'm');
}

TEST(ReflowTest, PendingWrapSurvives) {
  TestTerminal t(10, 3, 100);
  // Ten characters fill the row exactly and leave the cursor waiting to wrap; after the resize the
  // next character must start a new row, not overwrite "9".
  t << "0123456789";
  t.term.resize(5, 3);
  t << "X";
  EXPECT_EQ(t.screen(), (Lines{"01234", "56789", "X"}));
}

TEST(ReflowTest, WideCharactersNeverStraddleRows) {
  TestTerminal t(6, 3, 100);
  t << "a\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad";  // a + three wide = 7 cells, wraps
  t.term.resize(4, 3);
  EXPECT_EQ(t.screen(), (Lines{"a\xe4\xb8\xad", "\xe4\xb8\xad\xe4\xb8\xad", ""}));
  EXPECT_EQ(t.term.bufferText(), "a\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad");
  t.term.resize(20, 3);
  EXPECT_EQ(t.screen()[0], "a\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad");
}

TEST(ReflowTest, MarksLinksAndColoursTravelWithTheirCells) {
  TestTerminal t(6, 3, 100);
  // Red foreground and an OSC 8 link cover "e" plus a combining acute and "f"; eight cells wrap at
  // width 6.
  t << "abcd\x1b[31m\x1b]8;;https://x.test/\x07" "e\xcc\x81" "f\x1b]8;;\x07\x1b[m" "gh";
  const std::string text = t.term.bufferText();
  t.term.resize(3, 3);
  t.term.resize(9, 3);
  EXPECT_EQ(t.term.bufferText(), text);
  const Row& row = t.term.screenRow(0);
  // Cell 4 is the accented "e", whose extra data holds both code points and the link; cell 5, "f",
  // is still red.
  const CellExtra* e = row.extra(row.cells[4]);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, U"e\u0301");
  EXPECT_EQ(t.term.hyperlink(e->link), "https://x.test/");
  EXPECT_EQ(row.cells[5].fgColor(), color::palette(1));
}

TEST(ReflowTest, TextSurvivesAnyChainOfWidths) {
  // Lines of words, wide characters and marks; the text must not change whatever the widths.
  static const char* const kPieces[] = {"word ", "\xe4\xb8\xad", "e\xcc\x81", "x", "  ", "\r\n", "longerword"};
  uint32_t seed = 7;
  // A fixed seed makes every round repeat exactly; the shift drops the low bits, which vary least.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 16;
  };
  for (int round = 0; round < 500; ++round) {
    // Starting widths run from 5 to 34; resizes then pick 1 to 40 columns and 1 to 10 rows.
    TestTerminal t(static_cast<int>(5 + next() % 30), 6, 1000);
    std::string text;
    for (int i = 0; i < 60; ++i) text += kPieces[next() % 7];
    t << text;
    const std::string before = t.term.bufferText();
    for (int step = 0; step < 6; ++step) {
      t.term.resize(static_cast<int>(1 + next() % 40), static_cast<int>(1 + next() % 10));
      ASSERT_EQ(t.term.bufferText(), before) << "round " << round << ", step " << step << ", width "
                                             << t.term.cols();
    }
  }
}

TEST(ReflowTest, HeightChangesMoveLinesThroughTheScrollback) {
  TestTerminal t(10, 4, 100);
  t << "a\r\nb\r\nc\r\nd";
  // Shrinking to 2 rows moves "a" and "b" into the scrollback.
  t.term.resize(10, 2);
  EXPECT_EQ(t.scrollback(), (Lines{"a", "b"}));
  EXPECT_EQ(t.screen(), (Lines{"c", "d"}));
  // Growing to 5 rows pulls them back, and the cursor after "d" moves to row 3, column 1.
  t.term.resize(10, 5);
  EXPECT_EQ(t.screen(), (Lines{"a", "b", "c", "d", ""}));
  EXPECT_EQ(t.cursor(), (std::pair{3, 1}));
}

TEST(ReflowTest, AlternateScreenIsCutNotReflowedAndPrimaryFollows) {
  TestTerminal t(10, 3, 100);
  t << "0123456789ab\x1b[?1049h\x1b[Hfull";
  // The alternate screen is only cut to the new width; the primary is reflowed, so after leaving
  // it "0123456789ab" reads "012345" and "6789ab".
  t.term.resize(6, 3);
  EXPECT_EQ(t.screen()[0], "full");
  t << "\x1b[?1049l";
  EXPECT_EQ(t.term.bufferText(), "0123456789ab");
  EXPECT_EQ(t.screen(), (Lines{"012345", "6789ab", ""}));
}

TEST(ReflowTest, SelectionAndHighlightsMoveWithTheirText) {
  TestTerminal t(10, 4, 100);
  ViewController vc(t.term);
  // "hello" wraps onto row 1, columns 0 to 4; the highlight covers "el".
  t << "xxxxxxxxxxhello\r\n";
  vc.selectRange({1, 0}, {1, 4});
  int h = vc.addHighlight({1, 1}, {1, 2}, 0xFF00FF00);
  ASSERT_EQ(vc.selectedText(), "hello");
  t.term.resize(4, 4);
  EXPECT_EQ(vc.selectedText(), "hello");
  auto hl = vc.highlights().at(h);
  EXPECT_EQ(t.term.rangeText(hl.start, hl.end), "el");
  t.term.resize(30, 4);
  EXPECT_EQ(vc.selectedText(), "hello");
}

}  // namespace
}  // namespace pylon::vt::test
