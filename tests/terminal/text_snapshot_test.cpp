// The buffer's text for searching and the way back to cells; search marks that stay on their
// text.
#include <gtest/gtest.h>

#include "terminal/text_snapshot.h"
#include "terminal/view_controller.h"
#include "terminal_test_util.h"

namespace pylon::vt::test {
namespace {

// Where a piece of text sits in a line of the snapshot (UTF-16 units).
std::pair<Point, Point> cellsOfText(TextSnapshot& snap, size_t line, std::u16string_view needle) {
  const size_t at = snap.line(line).find(needle);
  EXPECT_NE(at, std::u16string_view::npos);
  return snap.cellsOf(line, at, at + needle.size());
}

TEST(TextSnapshotTest, LinesJoinWrappedRowsAndDropTrailingBlanks) {
  TestTerminal t(6, 4, 100);
  t << "abcdefgh\r\n" "x  \r\n" "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87";  // 中文中文 wraps after three
  TextSnapshot snap(t.term);
  ASSERT_EQ(snap.lineCount(), 3u);
  EXPECT_EQ(snap.line(0), u"abcdefgh");
  EXPECT_EQ(snap.line(1), u"x");
  EXPECT_EQ(snap.line(2), u"\u4e2d\u6587\u4e2d\u6587");
  EXPECT_EQ(snap.text(), u"abcdefgh\nx\n\u4e2d\u6587\u4e2d\u6587");
  EXPECT_EQ(snap.lineStarts(), (std::vector<size_t>{0, 9, 11}));
}

// Each case: the text a search found, and the cells it must light up (first, last).
TEST(TextSnapshotTest, TextPositionsLandOnTheirCells) {
  TestTerminal t(10, 6, 100);
  t << "a\xe4\xb8\xad" "b\xe6\x96\x87" "c\r\n";               // a中b文c: wide characters
  t << "e\xcc\x81" "x e\xcc\x81\xcc\x82y\r\n";                // éx ê̂y: combining marks
  t << "\xf0\x9f\x98\x80" "ab \xf0\x9f\x9a\x80!\r\n";         // astral: two UTF-16 units each
  t << "0123456error tail";                                     // "error" wraps after "err"
  TextSnapshot snap(t.term);
  struct Case {
    size_t line;
    std::u16string needle;
    Point first;
    Point last;
  };
  const std::vector<Case> cases = {
      {0, u"\u4e2d", {0, 1}, {0, 2}},                 // a wide character covers both halves
      {0, u"b\u6587c", {0, 3}, {0, 6}},
      {1, u"x", {1, 1}, {1, 1}},                      // after a cell of two code points
      {1, u"e\u0301\u0302y", {1, 3}, {1, 4}},
      {1, u"\u0302", {1, 3}, {1, 3}},                 // a mark alone takes its whole cell
      {2, u"ab", {2, 2}, {2, 3}},                     // after an emoji (two cells, two units)
      {2, u"!", {2, 7}, {2, 7}},
      {3, u"error", {3, 7}, {4, 1}},                  // a match across a soft wrap: both rows
      {3, u"tail", {4, 3}, {4, 6}},
  };
  for (const Case& c : cases) {
    const auto [first, last] = cellsOfText(snap, c.line, c.needle);
    EXPECT_EQ(first, c.first) << "line " << c.line << " start";
    EXPECT_EQ(last, c.last) << "line " << c.line << " end";
  }
}

TEST(TextSnapshotTest, WrappedWideLinesMapAfterAResize) {
  TestTerminal t(8, 4, 100);
  t << "\xe4\xb8\xad\xe6\x96\x87 error \xe4\xb8\xad\xe6\x96\x87 error";
  t.term.resize(7, 4);  // the line rewraps: 中文 err / or 中文 / error
  TextSnapshot snap(t.term);
  ASSERT_EQ(snap.lineCount(), 1u);
  const size_t second = snap.line(0).rfind(u"error");
  const auto [first, last] = snap.cellsOf(0, second, second + 5);
  EXPECT_EQ(t.term.rangeText(first, last), "error");
  const size_t firstError = snap.line(0).find(u"error");
  const auto [a, b] = snap.cellsOf(0, firstError, firstError + 5);  // across two rows
  EXPECT_EQ(t.term.rangeText(a, b), "error");
  EXPECT_LT(a.line, b.line);
}

TEST(SearchMarksTest, StayOnTheirTextAndGoWithTheirLines) {
  TestTerminal t(10, 3, 4);
  ViewController vc(t.term);
  int dropped = 0;
  vc.onSearchMarksDropped.set(&dropped, [&] { ++dropped; });
  t << "hit 0\r\nhit 1\r\nhit 2";
  vc.setSearchMarks(this, {{{0, 0}, {0, 2}}, {{1, 0}, {1, 2}}, {{2, 0}, {2, 2}}}, 1, 0x59FFEB3B, 0x8869F0AE);
  EXPECT_EQ(vc.searchMarkColor(1), 0x8869F0AEu);
  EXPECT_EQ(vc.firstSearchMarkFrom(2), 2u);

  // Output scrolls the lines up: the marks keep their absolute lines, which still hold the text.
  t << "\r\nmore\r\nmore\r\n";
  EXPECT_EQ(vc.searchMarks().size(), 3u);
  EXPECT_EQ(t.term.rangeText(vc.searchMarks()[2].start, vc.searchMarks()[2].end), "hit");
  EXPECT_EQ(dropped, 0);

  // The scrollback holds four lines: the first two hits leave it, the current one with them.
  t << "more\r\nmore\r\nmore\r\n";
  ASSERT_EQ(vc.searchMarks().size(), 1u);
  EXPECT_EQ(vc.currentSearchMark(), 0);
  EXPECT_GE(dropped, 1);
  EXPECT_EQ(t.term.rangeText(vc.searchMarks()[0].start, vc.searchMarks()[0].end), "hit");

  // Only the owner clears them; a reset of the buffer drops them all.
  vc.clearSearchMarks(&dropped);
  EXPECT_EQ(vc.searchMarks().size(), 1u);
  t.term.reset();
  EXPECT_TRUE(vc.searchMarks().empty());
  EXPECT_EQ(vc.currentSearchMark(), -1);
}

TEST(SearchMarksTest, FollowTheirTextWhenTheWidthChanges) {
  TestTerminal t(10, 4, 100);
  ViewController vc(t.term);
  t << "0123456789abc needle";  // wraps: needle on the second row
  TextSnapshot snap(t.term);
  const size_t at = snap.line(0).find(u"needle");
  const auto [first, last] = snap.cellsOf(0, at, at + 6);
  vc.setSearchMarks(this, {{first, last}}, 0, 1, 2);
  t.term.resize(7, 4);
  const SearchMark& m = vc.searchMarks()[0];
  EXPECT_EQ(t.term.rangeText(m.start, m.end), "needle");
}

}  // namespace
}  // namespace pylon::vt::test

namespace pylon::vt::test {
namespace {

// After output, a kept snapshot read again in part equals one read afresh: through scrolling,
// lines leaving a full scrollback, wrapped lines cut at its front, resizes and resets.
TEST(TextSnapshotTest, UpdatingEqualsReadingAfresh) {
  TestTerminal t(12, 4, 20);
  TextSnapshot kept(t.term);
  auto same = [&](const std::string& when) {
    kept.update();
    TextSnapshot fresh(t.term);
    EXPECT_EQ(kept.text(), fresh.text()) << when;
    EXPECT_EQ(kept.lineStarts(), fresh.lineStarts()) << when;
    ASSERT_EQ(kept.lineCount(), fresh.lineCount()) << when;
    for (size_t i = 0; i < fresh.lineCount(); ++i) {
      EXPECT_EQ(kept.firstRowOf(i), fresh.firstRowOf(i)) << when << " line " << i;
      EXPECT_EQ(kept.cellsOf(i, 0, kept.line(i).size()), fresh.cellsOf(i, 0, fresh.line(i).size())) << when;
    }
  };
  for (int i = 0; i < 6; ++i) t << "line " + std::to_string(i) + "\r\n";
  same("a few lines");
  t << "a long line that wraps over several rows \xe4\xb8\xad\xe6\x96\x87\r\n";
  same("a wrapped line");
  for (int i = 0; i < 25; ++i) {
    t << "more " + std::to_string(i) + (i % 5 == 0 ? " and some text that wraps here\r\n" : "\r\n");
    same("scrolling " + std::to_string(i));
  }
  t << "partial";  // a line still being written on the screen
  same("partial line");
  t << " continued\r\n";
  same("continued line");
  t.term.resize(9, 5);
  same("after a resize");
  t << "\x1b[3J";  // the scrollback erased
  same("scrollback erased");
  t.term.reset();
  same("after a reset");
}

}  // namespace
}  // namespace pylon::vt::test
