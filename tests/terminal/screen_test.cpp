// Screen operations driven by real escape sequences, checked against screen dumps.
#include <gtest/gtest.h>

#include "terminal_test_util.h"

namespace pylon::vt::test {
namespace {

using Lines = std::vector<std::string>;

// The expected screen is one string per row, as t.screen() renders it. Erased cells inside a row
// show as spaces and trailing empty cells are left off, so EL 0 on "klmnopqrst" at column 3 gives
// "klm". The cursor is the zero-based row and column.
struct ScreenCase {
  const char* name;
  std::string input;
  Lines screen;
  std::pair<int, int> cursor;  // row, col
};

// Each case gets its own terminal, 10x4 unless the caller gives a size, and the case name is
// attached to both failure messages.
void runCases(const std::vector<ScreenCase>& cases, int cols = 10, int rows = 4) {
  for (const ScreenCase& c : cases) {
    TestTerminal t(cols, rows);
    t << c.input;
    EXPECT_EQ(t.screen(), c.screen) << c.name;
    EXPECT_EQ(t.cursor(), c.cursor) << c.name;
  }
}

TEST(ScreenPrintTest, WrappingAndCursor) {
  // A full row leaves the cursor reported at column 9 with the wrap pending, and only the next
  // printable character moves to row 1. Backspace from that state goes to column 8, so "X" lands
  // there and the cursor is back at 9. REP repeats only a character printed directly before it:
  // after CRLF, SGR or a combining mark it adds nothing. A single shift (ESC N or ESC O) applies
  // to exactly one following character, even a non-ASCII one such as é. U+0090 arriving as UTF-8
  // is not treated as a DCS introducer, so no following text is swallowed.
  runCases({
      {"fills a row without wrapping yet", "0123456789", {"0123456789", "", "", ""}, {0, 9}},
      {"the next character wraps", "0123456789a", {"0123456789", "a", "", ""}, {1, 1}},
      {"CR after a full row stays on it", "0123456789\rX", {"X123456789", "", "", ""}, {0, 1}},
      {"cursor move cancels the pending wrap", "0123456789\x1b[1Gz", {"z123456789", "", "", ""}, {0, 1}},
      {"autowrap off overwrites the last column", "\x1b[?7l0123456789abc", {"012345678c", "", "", ""}, {0, 9}},
      {"line feed at the bottom scrolls", "a\r\nb\r\nc\r\nd\r\ne", {"b", "c", "d", "e"}, {3, 1}},
      {"backspace from the pending wrap", "0123456789\bX", {"01234567X9", "", "", ""}, {0, 9}},
      {"insert mode shifts the rest", "abcdef\x1b[1G\x1b[4hXY", {"XYabcdef", "", "", ""}, {0, 2}},
      {"REP repeats the last character", "ab\x1b[3b", {"abbbb", "", "", ""}, {0, 5}},
      {"REP repeats a wide character", "\xe4\xb8\xad\x1b[2b", {"\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad", "", "", ""}, {0, 6}},
      {"REP after a control repeats nothing", "x\r\n\x1b[3b", {"x", "", "", ""}, {1, 0}},
      {"REP after SGR repeats nothing", "y\x1b[1m\x1b[3b", {"y", "", "", ""}, {0, 1}},
      {"REP after a combining mark repeats nothing", "e\xcc\x81\x1b[2b", {"e\xcc\x81", "", "", ""}, {0, 1}},
      {"TAB with a wrap pending keeps it", "0123456789\tW", {"0123456789", "W", "", ""}, {1, 1}},
      {"CHT with a wrap pending keeps it", "0123456789\x1b[IW", {"0123456789", "W", "", ""}, {1, 1}},
      {"DECCOLM clears, homes and resets the margins without resizing",
       "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[?3lX\x1b[3;1H\nY", {"X", "", "", "Y"}, {3, 1}},
      {"DEC graphics in G0", "\x1b(0lqk\x1b(Bx", {"\u250c\u2500\u2510x", "", "", ""}, {0, 4}},
      {"DEC graphics in G1 by SO/SI", "\x1b)0\x0eq\x0fq", {"\u2500q", "", "", ""}, {0, 2}},
      {"UK set: # is a pound sign", "\x1b(A#a\x1b(B#", {"\u00a3a#", "", "", ""}, {0, 3}},
      {"G2 locked in by LS2, back by SI", "\x1b*0\x1bnqq\x0fq", {"\u2500\u2500q", "", "", ""}, {0, 3}},
      {"G3 locked in by LS3", "\x1b+A\x1bo#\x0f#", {"\u00a3#", "", "", ""}, {0, 2}},
      {"SS2 shifts one character", "\x1b*0\x1bNqq", {"\u2500q", "", "", ""}, {0, 2}},
      {"SS3 shifts one character", "\x1b+A\x1bO##", {"\u00a3#", "", "", ""}, {0, 2}},
      {"a single shift is used up by any character", "\x1b*0\x1bN\xc3\xa9q", {"\u00e9q", "", "", ""}, {0, 2}},
      {"C1 DCS as UTF-8 swallows nothing", "be \xc2\x90 af\r\nline2", {"be  af", "line2", "", ""}, {1, 5}},
      {"DECALN fills with E", "\x1b#8", {"EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE"}, {0, 0}},
  });
}

TEST(ScreenPrintTest, WideAndCombiningCharacters) {
  // A wide character that would start in column 9 of 10 moves whole to the next row, leaving the
  // cursor at {1, 2}. ICH that pushes a wide character so that only its left half would remain
  // drops it entirely. A mark after a cursor move or after a soft hyphen has no base and is
  // discarded. "©", mark, ZWJ and heart make a single one-cell cluster. After a plain letter,
  // though, the ZWJ does not pull the heart in, so the heart takes a cell of its own.
  runCases({
      {"a wide character takes two cells", "\xe4\xb8\xad" "a", {"\xe4\xb8\xad" "a", "", "", ""}, {0, 3}},
      {"a wide character does not fit at the edge", "012345678\xe4\xb8\xad",
       {"012345678", "\xe4\xb8\xad", "", ""}, {1, 2}},
      {"overwriting the right half blanks the left", "\xe4\xb8\xad\x1b[1Gx\x1b[2Gy", {"xy", "", "", ""}, {0, 2}},
      {"overwriting the left half blanks the right", "\xe4\xb8\xad\x1b[1Gx", {"x", "", "", ""}, {0, 1}},
      {"combining mark joins its base", "e\xcc\x81x", {"e\xcc\x81x", "", "", ""}, {0, 2}},
      {"emoji ZWJ sequence is one wide cell",
       "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7|",
       {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7|", "", "", ""}, {0, 3}},
      {"combining mark after a wrap-pending character", "012345678e\xcc\x81",
       {"012345678e\xcc\x81", "", "", ""}, {0, 9}},
      {"mark after a cursor move does not join", "e\x1b[C\xcc\x81", {"e", "", "", ""}, {0, 2}},
      {"mark after SGR joins", "e\x1b[1m\xcc\x81x", {"e\xcc\x81x", "", "", ""}, {0, 2}},
      {"ICH pushes a wide character off the edge", "01234567\xe4\xb8\xad\x1b[1G\x1b[1@",
       {" 01234567", "", "", ""}, {0, 0}},
      // Marks join as the grapheme break rules say, also where printing takes a short cut.
      {"marks stack on a letter", "e\xcc\x81\xcc\x82x", {"e\xcc\x81\xcc\x82x", "", "", ""}, {0, 2}},
      {"a mark after a soft hyphen has no base", "\xc2\xad\xcc\x81x", {"\xc2\xadx", "", "", ""}, {0, 2}},
      {"a mark and ZWJ keep a pictograph's sequence going",  // (c), mark, ZWJ, heart: one cell
       "\xc2\xa9\xcc\x81\xe2\x80\x8d\xe2\x9d\xa4x", {"\xc2\xa9\xcc\x81\xe2\x80\x8d\xe2\x9d\xa4x", "", "", ""}, {0, 2}},
      {"after a letter, ZWJ does not join a pictograph", "x\xcc\x81\xe2\x80\x8d\xe2\x9d\xa4|",
       {"x\xcc\x81\xe2\x80\x8d\xe2\x9d\xa4|", "", "", ""}, {0, 3}},
  });
}

// The width rule of terminal.h: flags and emoji presentation sequences take two cells.
TEST(ScreenPrintTest, EmojiWidths) {
  // Two regional indicators that form a flag.
  const std::string flag = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";
  const std::string heart = "\xe2\x9d\xa4\xef\xb8\x8f";  // U+2764 U+FE0F
  // A cluster's width can grow after it is printed. In "abc" then a heart at column 0, the
  // selector widens the heart over 'b', leaving 'c' at column 2. A cluster widened in the last
  // column is moved to the next row, but with autowrap off it stays one cell wide in column 9. A
  // lone regional indicator and a letter with FE0F both stay one cell wide.
  runCases({
      {"a flag", flag + "|", {flag + "|", "", "", ""}, {0, 3}},
      {"a lone regional indicator", "\xf0\x9f\x87\xa9|", {"\xf0\x9f\x87\xa9|", "", "", ""}, {0, 2}},
      {"emoji presentation selector", heart + "|", {heart + "|", "", "", ""}, {0, 3}},
      {"keycap sequence", "#\xef\xb8\x8f\xe2\x83\xa3|", {"#\xef\xb8\x8f\xe2\x83\xa3|", "", "", ""}, {0, 3}},
      {"selector after a letter adds nothing", "a\xef\xb8\x8f|", {"a\xef\xb8\x8f|", "", "", ""}, {0, 2}},
      {"skin tone joins", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd|", {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd|", "", "", ""}, {0, 3}},
      {"text selector keeps a wide emoji wide", "\xe2\x8c\x9a\xef\xb8\x8e|", {"\xe2\x8c\x9a\xef\xb8\x8e|", "", "", ""}, {0, 3}},
      {"widening covers the next cell", "abc\x1b[1G" + heart, {heart + "c", "", "", ""}, {0, 2}},
      {"a flag in the last column moves to the next line", "012345678" + flag, {"012345678", flag, "", ""}, {1, 2}},
      {"a widened emoji in the last column moves too", "012345678" + heart + "x", {"012345678", heart + "x", "", ""}, {1, 3}},
      {"without autowrap it stays one cell", "\x1b[?7l012345678" + heart, {"012345678" + heart, "", "", ""}, {0, 9}},
  });
  TestTerminal t;
  t << flag;
  // A wide cluster is stored as a kWide cell followed by a kSpacer cell.
  EXPECT_TRUE(t.cell(0, 0).has(Cell::kWide));
  EXPECT_TRUE(t.cell(0, 1).has(Cell::kSpacer));
}

// Everything a cell holds, for comparing screens cell by cell.
std::string dumpCells(const Terminal& term) {
  // For each cell the dump shows the remaining bits of ch (attributes, with the code bits and
  // kExtra masked off), fg and bg. After that come either the extras' code points, link and
  // underline colour, or the code bits alone. Because extras are shown by content rather than by
  // their index, two rows whose extras tables are numbered differently still compare equal. A
  // wrapped row ends with "+".
  std::string out;
  for (int y = 0; y < term.rows(); ++y) {
    const Row& r = term.screenRow(y);
    for (size_t x = 0; x < r.cells.size(); ++x) {
      const Cell& c = r.cells[x];
      out += std::to_string(c.ch & ~(Cell::kCodeMask | Cell::kExtra)) + "/" + std::to_string(c.fg) + "/" +
             std::to_string(c.bg) + ":";
      if (const CellExtra* e = r.extra(c)) {
        for (char32_t cp : e->text) out += std::to_string(cp) + ",";
        out += "link" + std::to_string(e->link) + "ul" + std::to_string(e->underlineColor);
      } else {
        out += std::to_string(c.ch & Cell::kCodeMask);
      }
      out += " ";
    }
    out += r.wrapped ? "+\n" : "\n";
  }
  return out;
}

// Text written in one go is printed in runs, text that arrives a byte at a time one character
// at a time: the two must leave the same cells, cursor and scrollback.
TEST(ScreenPrintTest, TextPrintsAlikeInRunsAndCharacterByCharacter) {
  const std::string cjk = "\xe4\xb8\xad\xe6\x96\x87";   // two ideographs
  const std::string mark = "\xcc\x81";                   // combining acute
  const std::string heart = "\xe2\x9d\xa4\xef\xb8\x8f";  // a pictograph made wide by its selector
  std::string longMixed;
  // Each repeat is 9 columns ("ab", two wide ideographs, e plus mark, П, space). Thirty repeats
  // make 270 columns, about 27 rows on a 10x4 screen, so the text scrolls and wide characters meet
  // the edge at varying columns.
  for (int i = 0; i < 30; ++i) longMixed += "ab" + cjk + "e" + mark + "\xd0\x9f ";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"scripts, marks and emoji", "x" + cjk + "e" + mark + mark + "\xd0\x9f\xf0\x9f\x98\x80\xea\xb0\x80"},
      {"wide characters over the edge", "01234567" + cjk + cjk + "z"},
      {"a mark after the wrap is pending", "012345678e" + mark + cjk},
      {"a mark first in a write", "e\x1b[1m" + mark + cjk},
      {"wide characters over halves of others", cjk + cjk + "\x1b[2G" + cjk + "\x1b[1G\xd0\x9f" + cjk},
      {"ASCII amid text over halves of wide characters", cjk + cjk + "\x1b[2Gab" + cjk + "\x1b[4Gc\xd0\x9f"},
      {"ASCII amid text up to the edge", "\x1b[1;5H" + cjk + "abcdefgh" + cjk + "\x1b[?7l" + cjk + "0123456789ab" + cjk},
      {"autowrap off", "\x1b[?7l0123456" + cjk + cjk + "e" + mark},
      {"margins", "\x1b[?69h\x1b[3;6s\x1b[3G" + cjk + cjk + "a" + mark + cjk},
      {"insert mode", "abcdef\x1b[1G\x1b[4h" + cjk + "e" + mark},
      {"a charset", "\x1b(0qx" + cjk + "q\x1b(B"},
      {"a link", "\x1b]8;;https://x.test/\x07" + cjk + "e" + mark + "\x1b]8;;\x07" + cjk},
      {"colours", "\x1b[31;44m" + cjk + "a" + mark + "\x1b[0m" + cjk},
      {"clusters the rules must settle",
       "\xd8\x80\xd8\xa7 \xe1\x84\x80\xea\xb0\x80 \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9 "
       "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xc2\xad" + mark + "\xc2\xa9" + mark},
      {"a widened emoji at the edge", "012345678" + heart + cjk},
      {"long mixed text that scrolls", longMixed},
      {"a C1 character and a long ASCII stretch amid text",
       cjk + "\xc2\x9b" "5m" + cjk + "0123456789abcdefghijkl" + cjk + "e" + mark},
  };
  // Every case is printed twice: once as a single write and once byte by byte.
  for (const auto& [name, input] : cases) {
    TestTerminal whole(10, 4);
    TestTerminal bytes(10, 4);
    whole << input;
    // One-byte writes split every UTF-8 sequence and every escape sequence across write
    // boundaries.
    for (char b : input) bytes << std::string_view(&b, 1);
    EXPECT_EQ(dumpCells(whole.term), dumpCells(bytes.term)) << name;
    EXPECT_EQ(whole.cursor(), bytes.cursor()) << name;
    // Scrollback is compared as well, since the long cases scroll rows off the screen.
    EXPECT_EQ(whole.scrollback(), bytes.scrollback()) << name;
  }
}

TEST(ScreenPrintTest, CombiningMarksPerCellAreCapped) {
  TestTerminal t;
  std::string s = "a";
  // A single base letter is followed by 1000 combining acutes.
  for (int i = 0; i < 1000; ++i) s += "\xcc\x81";
  t << s;
  const CellExtra* e = t.term.screenRow(0).extra(t.cell(0, 0));
  ASSERT_NE(e, nullptr);
  // Marks beyond kMaxClusterCodepoints are dropped, so the cluster stops growing at the cap
  // instead of holding all 1000.
  EXPECT_EQ(e->text.size(), static_cast<size_t>(Terminal::kMaxClusterCodepoints));
}

// A row written over and over with marked letters leaves stale entries in its extras table: they
// are dropped while printing goes on (renumbering the live ones mid-row), and the table stays small.
TEST(ScreenPrintTest, MarkedLettersWrittenOverAndOverStayRightAndBounded) {
  TestTerminal t;
  std::string line = "\r";
  // Even columns get a with two marks and odd columns e with one, so every cell of the 10-column
  // row needs an extras entry.
  for (int i = 0; i < 10; ++i) line += i % 2 ? "e\xcc\x81" : "a\xcc\x88\xcc\xa3";
  // The leading "\r" makes each round rewrite the same ten cells, replacing each cell's extras 200
  // times.
  for (int round = 0; round < 200; ++round) t << line;
  const Row& row = t.term.screenRow(0);
  for (int col = 0; col < 10; ++col) {
    const CellExtra* e = row.extra(t.cell(0, col));
    ASSERT_NE(e, nullptr) << col;
    // Each cell must still hold the cluster last written there, despite the renumbering done
    // during the rewrites.
    EXPECT_EQ(std::u32string_view(e->text), col % 2 ? U"e\u0301" : U"a\u0308\u0323") << col;
  }
  // For a 10-cell row the bound is 4 * 10 + 32 = 72 entries, far below the 2000 clusters written.
  EXPECT_LE(row.extras->capacity(), 4 * row.cells.size() + 32);
}

TEST(ScreenEditTest, EraseInsertDelete) {
  // The base text fills two rows and part of a third, then CUP 2;4 puts the cursor at {1, 3}. EL 1
  // and ED 1 erase through the cursor's own cell, giving "    opqrst". ICH 2 pushes "st" off the
  // right edge. IL and DL also move the cursor to column 0, while SU and SD leave it where it was.
  const std::string base = "abcdefghij\r\nklmnopqrst\r\nuvwxyz\x1b[2;4H";  // cursor on 'n'
  runCases({
      {"EL 0", base + "\x1b[K", {"abcdefghij", "klm", "uvwxyz", ""}, {1, 3}},
      {"EL 1", base + "\x1b[1K", {"abcdefghij", "    opqrst", "uvwxyz", ""}, {1, 3}},
      {"EL 2", base + "\x1b[2K", {"abcdefghij", "", "uvwxyz", ""}, {1, 3}},
      {"ED 0", base + "\x1b[J", {"abcdefghij", "klm", "", ""}, {1, 3}},
      {"ED 1", base + "\x1b[1J", {"", "    opqrst", "uvwxyz", ""}, {1, 3}},
      {"ED 2", base + "\x1b[2J", {"", "", "", ""}, {1, 3}},
      {"ICH", base + "\x1b[2@", {"abcdefghij", "klm  nopqr", "uvwxyz", ""}, {1, 3}},
      {"DCH", base + "\x1b[2P", {"abcdefghij", "klmpqrst", "uvwxyz", ""}, {1, 3}},
      {"DCH past the end", base + "\x1b[99P", {"abcdefghij", "klm", "uvwxyz", ""}, {1, 3}},
      {"ECH", base + "\x1b[2X", {"abcdefghij", "klm  pqrst", "uvwxyz", ""}, {1, 3}},
      {"IL", base + "\x1b[L", {"abcdefghij", "", "klmnopqrst", "uvwxyz"}, {1, 0}},
      {"DL", base + "\x1b[M", {"abcdefghij", "uvwxyz", "", ""}, {1, 0}},
      {"SU", base + "\x1b[S", {"klmnopqrst", "uvwxyz", "", ""}, {1, 3}},
      {"SD", base + "\x1b[2T", {"", "", "abcdefghij", "klmnopqrst"}, {1, 3}},
  });
}

TEST(ScreenEditTest, EraseUsesTheCurrentBackground) {
  TestTerminal t;
  // EL 0 from column 0 runs after SGR 44 has been set.
  t << "abc\x1b[44m\x1b[1G\x1b[K";
  EXPECT_EQ(t.cell(0, 5).bgColor(), color::palette(4));
  // Erased cells take the current background but hold no character (ch 0).
  EXPECT_EQ(t.cell(0, 5).ch, 0u);
}

TEST(ScreenCursorTest, Movement) {
  // Default tab stops are every 8 columns. The first tab goes to 8, and the second, from 9, stays
  // in the last column, so "y" overwrites column 9. In the HTS case CSI 3 g clears every stop and
  // ESC H sets one at column 3. CHT reaches it, and each CBT with no stop to its left goes to
  // column 0, where "?" lands.
  runCases({
      {"CUP is 1-based", "\x1b[2;5Hx", {"", "    x", "", ""}, {1, 5}},
      {"CUP clamps", "\x1b[99;99H", {"", "", "", ""}, {3, 9}},
      {"CUU CUD CUF CUB", "\x1b[3;3H\x1b[A\x1b[2C\x1b[B\x1b[3D", {"", "", "", ""}, {2, 1}},
      {"CNL and CPL", "\x1b[2;5H\x1b[E\x1b[2F", {"", "", "", ""}, {0, 0}},
      {"CHA and VPA", "\x1b[7G\x1b[3d", {"", "", "", ""}, {2, 6}},
      {"HPR and VPR", "\x1b[2a\x1b[2e", {"", "", "", ""}, {2, 2}},
      {"default tab stops, the last column stops too", "\tx\ty", {"        xy", "", "", ""}, {0, 9}},
      {"HTS TBC CHT CBT", "\x1b[3g\x1b[4G\x1bH\x1b[1G\x1b[I!\x1b[Z\x1b[Z?", {"?  !", "", "", ""}, {0, 1}},
      {"save and restore", "\x1b[2;3H\x1b" "7\x1b[4;9H\x1b" "8x", {"", "  x", "", ""}, {1, 3}},
      {"NEL, then RI at the top scrolls down", "ab\x1b" "E\x1bM\x1bMc", {"c", "ab", "", ""}, {0, 1}},
  });
}

TEST(ScreenCursorTest, SaveRestoreKeepsAttributesCharsetsAndOriginMode) {
  TestTerminal t;
  // With region rows 2-4 and origin mode on, CUP 2;2 is absolute {2, 1}. DECSC saves that position
  // along with bold green, DEC graphics and origin mode.
  t << "\x1b[2;4r\x1b[?6h\x1b[1;32m\x1b(0\x1b[2;2H\x1b" "7";
  // All of it is undone and the cursor is moved before DECRC. The "q" after DECRC must then print
  // as a line-drawing character. CUP 1;1 under the restored origin mode goes to row 1, the
  // region's top.
  t << "\x1b[m\x1b(B\x1b[?6l\x1b[4;9H\x1b" "8q\x1b[1;1Hq";
  EXPECT_EQ(t.screen()[2], " \u2500") << "position and DEC graphics came back";
  EXPECT_EQ(t.cell(2, 1).fgColor(), color::palette(2));
  EXPECT_TRUE(t.cell(2, 1).has(Cell::kBold));
  EXPECT_EQ(t.screen()[1], "\u2500") << "origin mode came back: row 1 of the region";
}

TEST(ScreenResetTest, HostResetClearsScreensAndScrollback) {
  TestTerminal t(10, 2, 100);
  // On two rows, "c" pushes "a" into the scrollback. Bracketed paste and the alternate screen are
  // then both turned on, so the reset has something to clear in each.
  t << "a\r\nb\r\nc\x1b[?2004h\x1b[?1049h";
  t.term.reset();
  EXPECT_EQ(t.term.scrollbackSize(), 0u);
  EXPECT_FALSE(t.term.alternateScreen());
  EXPECT_FALSE(t.term.bracketedPaste());
  EXPECT_EQ(t.term.bufferText(), "");
}

TEST(ScreenCursorTest, RiAtTheTopScrollsDown) {
  runCases({{"RI at the top", "a\r\nb\x1b[H\x1bMz", {"z", "a", "b", ""}, {0, 1}}});
}

TEST(ScreenRegionTest, ScrollRegionsAndOriginMode) {
  runCases({
      {"LF at the region bottom scrolls the region", "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[3;1H\nX",
       {"1", "3", "X", "4"}, {2, 1}},
      {"RI at the region top", "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[2;1H\x1bMX", {"1", "X", "2", "4"}, {1, 1}},
      {"origin mode makes CUP relative", "\x1b[2;3r\x1b[?6h\x1b[1;1HX", {"", "X", "", ""}, {1, 1}},
      {"origin mode clamps to the region", "\x1b[2;3r\x1b[?6h\x1b[9;1HX", {"", "", "X", ""}, {2, 1}},
      {"IL inside the region only", "1\r\n2\r\n3\r\n4\x1b[1;3r\x1b[2;1H\x1b[L", {"1", "", "2", "4"}, {1, 0}},
      {"IL outside the region does nothing", "1\r\n2\r\n3\r\n4\x1b[1;2r\x1b[4;1H\x1b[L",
       {"1", "2", "3", "4"}, {3, 0}},
      {"invalid region is ignored", "1\x1b[3;2r\x1b[4;1H\nX", {"", "", "", "X"}, {3, 1}},
  });
}

// DECLRMM on and margins at columns 3-6 (1-based) over a full screen.
TEST(ScreenRegionTest, LeftAndRightMargins) {
  // Margins 3;6 are columns 2-5 zero-based, and DECSLRM homes the cursor.
  const std::string base = "abcdefghij\r\nklmnopqrst\r\nuvwxyz0123\r\n4567890ABC\x1b[?69h\x1b[3;6s";
  // Edits inside the margins touch only columns 2-5. IL at {1, 3} moves "mnop" and "wxyz" down one
  // row and drops "6789", then puts the cursor on the left margin. Printing from column 2 fills
  // "XYZW" up to the right margin and wraps "V" to column 2 of the next row. CUF 9 stops at column
  // 5 and CUB 9 at column 2. CR from left of the margin goes to column 0.
  runCases({
      {"DECSLRM homes the cursor", base, {"abcdefghij", "klmnopqrst", "uvwxyz0123", "4567890ABC"}, {0, 0}},
      {"ICH inside", base + "\x1b[1;4H\x1b[2@", {"abc  dghij", "klmnopqrst", "uvwxyz0123", "4567890ABC"}, {0, 3}},
      {"DCH inside", base + "\x1b[1;4H\x1b[P", {"abcef ghij", "klmnopqrst", "uvwxyz0123", "4567890ABC"}, {0, 3}},
      {"ICH outside does nothing", base + "\x1b[1;9H\x1b[@", {"abcdefghij", "klmnopqrst", "uvwxyz0123", "4567890ABC"}, {0, 8}},
      {"IL", base + "\x1b[2;4H\x1b[L", {"abcdefghij", "kl    qrst", "uvmnop0123", "45wxyz0ABC"}, {1, 2}},
      {"DL", base + "\x1b[2;4H\x1b[M", {"abcdefghij", "klwxyzqrst", "uv67890123", "45    0ABC"}, {1, 2}},
      {"SU scrolls the columns only", base + "\x1b[S", {"abmnopghij", "klwxyzqrst", "uv67890123", "45    0ABC"}, {0, 0}},
      {"SD", base + "\x1b[T", {"ab    ghij", "klcdefqrst", "uvmnop0123", "45wxyz0ABC"}, {0, 0}},
      {"with top and bottom margins", base + "\x1b[2;3r\x1b[S", {"abcdefghij", "klwxyzqrst", "uv    0123", "4567890ABC"}, {0, 0}},
      {"LF at the bottom scrolls the columns", base + "\x1b[4;4H\n", {"abmnopghij", "klwxyzqrst", "uv67890123", "45    0ABC"}, {3, 3}},
      {"printing wraps at the right margin to the left one", base + "\x1b[1;3HXYZWV",
       {"abXYZWghij", "klVnopqrst", "uvwxyz0123", "4567890ABC"}, {1, 3}},
      {"CR goes to the left margin", base + "\x1b[1;5H\rQ", {"abQdefghij", "klmnopqrst", "uvwxyz0123", "4567890ABC"}, {0, 3}},
      {"CR left of the margin goes to column 1", base + "\x1b[1;2H\rQ", {"Qbcdefghij", "klmnopqrst", "uvwxyz0123", "4567890ABC"}, {0, 1}},
      {"cursor keys stop at the margins", base + "\x1b[1;4H\x1b[9C!\x1b[9D?", {"ab?de!ghij", "klmnopqrst", "uvwxyz0123", "4567890ABC"}, {0, 3}},
      {"origin mode is relative to both margins", base + "\x1b[?6h\x1b[1;1HO\x1b[2;9HP", {"abOdefghij", "klmnoPqrst", "uvwxyz0123", "4567890ABC"}, {1, 5}},
      {"DECLRMM off: full width again", base + "\x1b[?69l\x1b[1;1H\x1b[@", {" abcdefghi", "klmnopqrst", "uvwxyz0123", "4567890ABC"}, {0, 0}},
      {"DECCOLM resets them", base + "\x1b[?3h0123456789ab", {"0123456789", "ab", "", ""}, {1, 2}},
  });
  // Without DECLRMM, CSI s saves the cursor.
  runCases({{"CSI s and CSI u", "\x1b[2;3H\x1b[s\x1b[4;9H\x1b[ux", {"", "  x", "", ""}, {1, 3}}});
  // Scrolling inside the margins never feeds the scrollback.
  TestTerminal t;
  // From row 3, inside margins 2-5, each LF scrolls only those columns of the screen, so the
  // scrollback stays empty.
  t << "\x1b[?69h\x1b[2;5s\x1b[4;3H\n\n\n";
  EXPECT_EQ(t.term.scrollbackSize(), 0u);
}

TEST(ScreenRegionTest, CursorReportIsRelativeToOrigin) {
  TestTerminal t;
  t << "\x1b[2;4r\x1b[?6h\x1b[2;3H\x1b[6n";
  // With region rows 2-4 and origin mode on, CUP 2;3 is screen row 3, but CPR reports it as 2;3
  // relative to the region.
  EXPECT_EQ(t.sent, "\x1b[2;3R");
}

TEST(ScreenAlternateTest, AlternateScreenKeepsThePrimary) {
  TestTerminal t;
  t << "prompt$ \x1b[?1049h\x1b[Hfull screen\x1b[?1049l";
  EXPECT_EQ(t.screen(), (Lines{"prompt$", "", "", ""}));
  // Leaving 1049 restores the primary screen and its cursor, which sat after "prompt$ " at column
  // 8.
  EXPECT_EQ(t.cursor(), (std::pair{0, 8}));
}

TEST(ScreenAlternateTest, AlternateScreenNeverFeedsTheScrollback) {
  TestTerminal t;
  t << "\x1b[?1049h";
  for (int i = 0; i < 20; ++i) t << "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(t.term.scrollbackSize(), 0u);
  t << "\x1b[?1049l";
  for (int i = 0; i < 6; ++i) t << "p" + std::to_string(i) + "\r\n";
  // The primary screen's cursor is still at {0, 0}. Six CRLFs on four rows scroll three times, so
  // p0 to p2 move into the scrollback.
  EXPECT_EQ(t.scrollback(), (Lines{"p0", "p1", "p2"}));
}

TEST(ScreenAlternateTest, Modes47And1047) {
  TestTerminal t;
  t << "main\x1b[?47hALT\x1b[?47l";
  EXPECT_EQ(t.screen()[0], "main");
  t << "\x1b[?47h";
  // "ALT" was written at column 4 because the cursor stayed where "main" left it when mode 47
  // switched screens.
  EXPECT_EQ(t.screen()[0], "    ALT") << "47 leaves the alternate screen as it was";
  t << "\x1b[?47l\x1b[?1047h\x1b[?1047l\x1b[?47h";
  EXPECT_EQ(t.screen()[0], "") << "1047 clears it on leaving";
}

TEST(ScreenResetTest, SoftAndHardReset) {
  TestTerminal t;
  t << "\x1b[2;3r\x1b[?6h\x1b[4h\x1b[1;31mab\x1b[!p";
  // After DECSTR, CUP 4;1 is absolute again. Had the 2-3 region and origin mode survived, it would
  // have clamped to row 2.
  t << "\x1b[4;1Hc";
  EXPECT_EQ(t.screen()[3], "c") << "margins and origin mode reset";
  EXPECT_EQ(t.cell(3, 0).fg, 0u) << "attributes reset";
  // RIS clears the screen and homes the cursor.
  t << "\x1b" "c";
  EXPECT_EQ(t.screen(), (Lines{"", "", "", ""}));
  EXPECT_EQ(t.cursor(), (std::pair{0, 0}));
}

struct SgrCase {
  const char* sgr;
  // Attribute bits are compared after masking ch with kAttrMask.
  uint32_t flags;  // expected attribute bits of ch
  // The underline style is held in the fg word at kUnderlineShift: SGR 4 gives 1, 21 gives 2 and
  // 4:3 gives 3.
  uint32_t fg;     // expected fg word (colour and underline)
  uint32_t bg;
};

TEST(ScreenSgrTest, AttributesAndColours) {
  constexpr uint32_t ul = Cell::kUnderlineShift;
  // Direct colour is accepted with semicolons, with colons and an empty colour-space field, or
  // with colons and no such field. A parameter following a complete 38;2 colour is read as its own
  // SGR (1 = bold). Both "0" and an empty SGR reset everything.
  const std::vector<SgrCase> cases = {
      {"1", Cell::kBold, 0, 0},
      {"1;2;3;5;7;8;9;53", Cell::kBold | Cell::kFaint | Cell::kItalic | Cell::kBlink | Cell::kInverse |
                                Cell::kHidden | Cell::kStrike | Cell::kOverline, 0, 0},
      {"1;22", 0, 0, 0},
      {"4", 0, 1u << ul, 0},
      {"4:3", 0, 3u << ul, 0},
      {"21", 0, 2u << ul, 0},
      {"4;24", 0, 0, 0},
      {"31;42", 0, color::palette(1), color::palette(2)},
      {"91;103", 0, color::palette(9), color::palette(11)},
      {"38;5;196", 0, color::palette(196), 0},
      {"48:5:17", 0, 0, color::palette(17)},
      {"38;2;1;2;3", 0, color::rgb(1, 2, 3), 0},
      {"38:2::1:2:3", 0, color::rgb(1, 2, 3), 0},
      {"38:2:1:2:3", 0, color::rgb(1, 2, 3), 0},
      {"38;2;1;2;3;1", Cell::kBold, color::rgb(1, 2, 3), 0},
      {"31;39", 0, 0, 0},
      {"7;27", 0, 0, 0},
      {"1;31;0", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const SgrCase& c : cases) {
    TestTerminal t;
    // The SGR is applied and then "x" is printed, so cell {0, 0} carries the result.
    t << "\x1b[" << c.sgr << "mx";
    EXPECT_EQ(t.cell(0, 0).ch & Cell::kAttrMask, c.flags) << c.sgr;
    EXPECT_EQ(t.cell(0, 0).fg, c.fg) << c.sgr;
    EXPECT_EQ(t.cell(0, 0).bg, c.bg) << c.sgr;
  }
}

TEST(ScreenSgrTest, UnderlineColourAndHyperlinksLiveInExtras) {
  TestTerminal t;
  // The underline colour set by SGR 58 and the OSC 8 hyperlink apply to "ab". The link is closed
  // before "c".
  t << "\x1b[58;2;9;8;7m\x1b]8;;https://example.org\x07" "ab\x1b]8;;\x07" "c";
  const Row& r = t.term.screenRow(0);
  ASSERT_NE(r.extra(r.cells[0]), nullptr);
  EXPECT_EQ(r.extra(r.cells[0])->underlineColor, color::rgb(9, 8, 7));
  EXPECT_EQ(t.term.hyperlink(r.extra(r.cells[1])->link), "https://example.org");
  // Cell 2 still has extras (the underline colour stays set) but link 0, meaning none.
  EXPECT_EQ(r.extra(r.cells[2])->link, 0u);
  EXPECT_EQ(t.screen()[0], "abc");
}

TEST(ScreenSgrTest, OldHyperlinksAreForgottenNotLeaked) {
  TestTerminal t;
  t << "\x1b]8;;first\x07" "a\x1b]8;;\x07";
  uint32_t first = t.term.screenRow(0).extra(t.cell(0, 0))->link;
  // Five more distinct links than kMaxHyperlinks are opened after "first" was closed.
  for (size_t i = 0; i < Terminal::kMaxHyperlinks + 5; ++i) t << "\x1b]8;;u" + std::to_string(i) + "\x07";
  // The first link's id no longer resolves, so it reads as empty rather than being kept forever.
  EXPECT_EQ(t.term.hyperlink(first), "");
}

TEST(ScreenModesTest, CursorShapeVisibilityAndReverseVideo) {
  TestTerminal t;
  // DECSCUSR 6 is a steady bar and 3 a blinking underline.
  t << "\x1b[?25l\x1b[6 q\x1b[?5h";
  EXPECT_FALSE(t.term.cursor().visible);
  EXPECT_EQ(t.term.cursor().shape, CursorShape::bar);
  EXPECT_FALSE(t.term.cursor().blinking);
  EXPECT_TRUE(t.term.reverseVideo());
  t << "\x1b[?25h\x1b[3 q\x1b[?5l";
  EXPECT_TRUE(t.term.cursor().visible);
  EXPECT_EQ(t.term.cursor().shape, CursorShape::underline);
  EXPECT_TRUE(t.term.cursor().blinking);
  EXPECT_FALSE(t.term.reverseVideo());
}

TEST(ScreenModesTest, InputModesFollowThePrograms) {
  TestTerminal t;
  t << "\x1b[?1h\x1b=\x1b[?2004h\x1b[?1004h\x1b[?1002h\x1b[?1006h\x1b[?2026h\x1b[20h";
  InputModes m = t.term.inputModes();
  EXPECT_TRUE(m.applicationCursor);
  EXPECT_TRUE(m.applicationKeypad);
  EXPECT_TRUE(m.bracketedPaste);
  EXPECT_TRUE(m.focusEvents);
  EXPECT_EQ(m.mouse, MouseTracking::buttonEvent);
  EXPECT_EQ(m.mouseEncoding, MouseEncoding::sgr);
  EXPECT_TRUE(m.newlineMode);
  EXPECT_TRUE(t.term.synchronizedUpdate());
  t << "\x1b[?1003l";
  // Resetting 1003 while button-event tracking (1002) is active leaves that tracking on.
  EXPECT_EQ(t.term.mouseTracking(), MouseTracking::buttonEvent) << "resetting another mode leaves it";
  t << "\x1b[?1002l\x1b[?2026l";
  EXPECT_EQ(t.term.mouseTracking(), MouseTracking::none);
  EXPECT_FALSE(t.term.synchronizedUpdate());
  // the last encoding set wins; resetting one that is not in use changes nothing
  t << "\x1b[?1005h";
  EXPECT_EQ(t.term.inputModes().mouseEncoding, MouseEncoding::utf8);
  // Resetting 1006 while urxvt encoding is in use changes nothing.
  t << "\x1b[?1015h\x1b[?1006l";
  EXPECT_EQ(t.term.inputModes().mouseEncoding, MouseEncoding::urxvt);
  t << "\x1b[?1015l";
  // Resetting the encoding in use falls back to normal.
  EXPECT_EQ(t.term.inputModes().mouseEncoding, MouseEncoding::normal);
}

}  // namespace
}  // namespace pylon::vt::test
