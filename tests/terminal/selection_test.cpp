// Selection and highlights: anchored to cells, they stay on their text.
#include <gtest/gtest.h>

#include "terminal/view_controller.h"
#include "terminal_test_util.h"

namespace pylon::vt::test {
namespace {

TEST(SelectionTest, ModesSnapToWordsAndLines) {
  TestTerminal t(20, 4, 100);
  ViewController vc(t.term);
  // The text fills 16 of 20 columns on row 0, and "next" goes on row 1.
  t << "ls /usr/bin (ok)\r\nnext";
  struct Case {
    Point at;
    SelectionMode mode;
    std::string text;
  };
  // In word mode "/" counts as part of a word, so column 5 selects "/usr/bin". A space selects
  // just the space, and "(" selects only itself. Line mode takes the whole row without trailing
  // blanks.
  const std::vector<Case> cases = {
      {{0, 5}, SelectionMode::word, "/usr/bin"},
      {{0, 0}, SelectionMode::word, "ls"},
      {{0, 2}, SelectionMode::word, " "},
      {{0, 12}, SelectionMode::word, "("},
      {{0, 13}, SelectionMode::word, "ok"},
      {{0, 7}, SelectionMode::line, "ls /usr/bin (ok)"},
      {{0, 3}, SelectionMode::character, "/"},
  };
  for (const Case& c : cases) {
    vc.startSelection(c.at, c.mode);
    EXPECT_EQ(vc.selectedText(), c.text) << c.at.col;
  }
  vc.startSelection({0, 3}, SelectionMode::word);
  // Extending from a word selection snaps the far end to the end of its word too, so {1, 1} takes
  // all of "next".
  vc.extendSelection({1, 1});
  EXPECT_EQ(vc.selectedText(), "/usr/bin (ok)\nnext");
}

TEST(SelectionTest, WordsAndLinesAcrossWideAndWrappedText) {
  TestTerminal t(6, 4, 100);
  ViewController vc(t.term);
  // On 6 columns, "中文 a" fills row 0 (4 + 1 + 1 columns), "bcdefg" fills row 1 and "h" goes on row
  // 2.
  t << "\xe4\xb8\xad\xe6\x96\x87 abcdefgh";  // "中文 abcdefgh", wraps after "中文 a"
  vc.startSelection({0, 3}, SelectionMode::word);  // right half of 文
  // A click on the right half of a wide character selects the word containing it.
  EXPECT_EQ(vc.selectedText(), "\xe4\xb8\xad\xe6\x96\x87");
  vc.startSelection({1, 2}, SelectionMode::line);
  // Line mode on a wrapped row joins every row of the logical line without a newline.
  EXPECT_EQ(vc.selectedText(), "\xe4\xb8\xad\xe6\x96\x87 abcdefgh");
}

TEST(SelectionTest, SurvivesScrollingAndNewOutput) {
  TestTerminal t(10, 3, 100);
  ViewController vc(t.term);
  int changes = 0;
  vc.onSelectionChanged = [&] { ++changes; };
  t << "target\r\n";
  vc.startSelection({0, 0}, SelectionMode::word);
  // Ten more lines scroll "target" up into the scrollback, yet the selection stays on its text.
  for (int i = 0; i < 10; ++i) t << "more " + std::to_string(i) + "\r\n";
  EXPECT_EQ(vc.selectedText(), "target");
  EXPECT_TRUE(vc.isSelected({0, 3}));
  EXPECT_FALSE(vc.isSelected({1, 0}));
  // Scrolling and new output do not count as changes, so only startSelection fired the callback.
  EXPECT_EQ(changes, 1);
}

TEST(SelectionTest, GoneWhenItsLinesLeaveTheScrollback) {
  TestTerminal t(10, 2, 3);
  ViewController vc(t.term);
  t << "old\r\n";
  vc.selectLines(0, 0);
  int h = vc.addHighlight({0, 0}, {0, 2}, 0x80FFFF00);
  ASSERT_TRUE(vc.hasSelection());
  // With 2 rows and 3 lines of scrollback, ten more lines push "old" out of the scrollback
  // entirely.
  for (int i = 0; i < 10; ++i) t << "x\r\n";
  EXPECT_FALSE(vc.hasSelection());
  EXPECT_EQ(vc.selectedText(), "");
  t.term.resize(5, 2);  // observers hear about the move and drop what is gone
  EXPECT_EQ(vc.highlights().count(h), 0u);
}

TEST(HighlightTest, AddedAndRemovedByHandle) {
  TestTerminal t(10, 3, 100);
  ViewController vc(t.term);
  int a = vc.addHighlight({0, 4}, {0, 1}, 0x59FFEB3B);
  int b = vc.addHighlight({1, 0}, {1, 2}, 0x8869F0AE);
  EXPECT_NE(a, b);
  // The ends were given right to left, and the stored highlight starts at column 1.
  EXPECT_EQ(vc.highlights().at(a).start, (Point{0, 1})) << "ends are put in order";
  vc.removeHighlight(a);
  EXPECT_EQ(vc.highlights().size(), 1u);
  vc.clearHighlights();
  EXPECT_TRUE(vc.highlights().empty());
}

}  // namespace
}  // namespace pylon::vt::test
