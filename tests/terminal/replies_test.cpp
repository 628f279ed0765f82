// What the terminal sends back on its own: only the standard replies, never program text.
#include <gtest/gtest.h>

#include "terminal_test_util.h"

namespace pylon::vt::test {
namespace {

// Each case runs on a fresh terminal and compares every byte the terminal sent back. Mode reports
// follow DECRPM: 1 means set, 2 reset, 4 permanently reset and 0 unrecognised. So "?31337$p" gets
// 0, "?1$p" gets 2, and "?3$p" gets 4. An empty expectation, as for CSI 2 x, means the request
// gets no answer at all.
TEST(RepliesTest, StandardReplies) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x1b[c", "\x1b[?62;22c"},
      {"\x1b[0c", "\x1b[?62;22c"},
      {"\x1b[>c", "\x1b[>1;10;0c"},
      {"\x1b[5n", "\x1b[0n"},
      {"\x1b[3;7H\x1b[6n", "\x1b[3;7R"},
      {"\x1b[3;7H\x1b[?6n", "\x1b[?3;7R"},
      {"\x1b[?2004h\x1b[?2004$p", "\x1b[?2004;1$y"},
      {"\x1b[?1$p", "\x1b[?1;2$y"},
      {"\x1b[?31337$p", "\x1b[?31337;0$y"},
      {"\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
      {"\x1b[?3$p", "\x1b[?3;4$y"},
      {"\x1b[?1005h\x1b[?1005$p", "\x1b[?1005;1$y"},
      {"\x1b[?1015$p", "\x1b[?1015;2$y"},
      {"\x1b[?69h\x1b[?69$p", "\x1b[?69;1$y"},
      // tertiary attributes (DA3) and terminal parameters (DECREQTPARM)
      {"\x1b[=c", "\x1bP!|00000000\x1b\\"},
      {"\x1b[=0c", "\x1bP!|00000000\x1b\\"},
      {"\x1b[x", "\x1b[2;1;1;128;128;1;0x"},
      {"\x1b[1x", "\x1b[3;1;1;128;128;1;0x"},
      {"\x1b[2x", ""},
  };
  for (const auto& [input, reply] : cases) {
    // A new terminal per case keeps a mode set by one input, such as bracketed paste or mode 1005,
    // out of the next case's reply.
    TestTerminal t;
    t << input;
    EXPECT_EQ(t.sent, reply) << input;
  }
}

// Each input here must send nothing back and leave the terminal at the 10x4 size TestTerminal
// starts with. The resize sequences (CSI 8;50;200 t) and the 132-column switch (CSI ? 3 h)
// therefore change no dimension.
TEST(RepliesTest, NothingEchoesProgramText) {
  // Title reports, window reports and resizes, clipboard access, colour and status-string
  // queries: a terminal that answered these could be made to type the program's text.
  const std::vector<std::string> silent = {
      "\x1b]2;rm -rf ~\x07\x1b[21t", "\x1b[20t", "\x1b[14t", "\x1b[18t", "\x1b[8;50;200t", "\x1b[3;0;0t",
      "\x1b]52;c;cm0gLXJmIH4K\x07", "\x1b]52;c;?\x07", "\x1b]10;?\x07", "\x1b]4;1;?\x07",
      "\x1bP+q544e\x1b\\", "\x1b[?u", "\x1b[>4;1m", "\x1b[?3h",
  };
  for (const std::string& input : silent) {
    TestTerminal t;
    t << input;
    EXPECT_EQ(t.sent, "") << input;
    EXPECT_EQ(t.term.cols(), 10) << input;
    EXPECT_EQ(t.term.rows(), 4) << input;
  }
}

// DECRQSS answers with the terminal's own settings in the form that sets them; anything else gets
// the "invalid request" form, which never repeats the request.
TEST(RepliesTest, StatusStrings) {
  // Known settings come back as DCS 1 $ r followed by the sequence that would set them. The SGR
  // form always starts with 0, so replaying it resets first; colon sub-parameters such as 4:3 are
  // kept as written. DECSTBM's default reports the whole 4-row screen as 1;4. An unknown or
  // garbage request gets DCS 0 $ r with nothing echoed, and a request with a parameter before $q
  // gets no reply.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x1bP$qm\x1b\\", "\x1bP1$r0m\x1b\\"},
      {"\x1b[1;3;4:3;7;31;48;5;100;58;2;1;2;3m\x1bP$qm\x1b\\", "\x1bP1$r0;1;3;4:3;7;31;48;5;100;58;2;1;2;3m\x1b\\"},
      {"\x1b[2;5;8;9;53;95;104m\x1bP$qm\x1b\\", "\x1bP1$r0;2;5;8;9;53;95;104m\x1b\\"},
      {"\x1b[38;2;9;8;7m\x1bP$qm\x1b\\", "\x1bP1$r0;38;2;9;8;7m\x1b\\"},
      {"\x1b[4m\x1bP$qm\x1b\\", "\x1bP1$r0;4m\x1b\\"},
      {"\x1bP$qr\x1b\\", "\x1bP1$r1;4r\x1b\\"},
      {"\x1b[2;3r\x1bP$qr\x1b\\", "\x1bP1$r2;3r\x1b\\"},
      {"\x1bP$q q\x1b\\", "\x1bP1$r2 q\x1b\\"},
      {"\x1b[5 q\x1bP$q q\x1b\\", "\x1bP1$r5 q\x1b\\"},
      {"\x1b[?69h\x1b[3;6s\x1bP$qs\x1b\\", "\x1bP1$r3;6s\x1b\\"},
      {"\x1bP$q\"p\x1b\\", "\x1bP1$r62;1\"p\x1b\\"},
      {"\x1bP$qz\x1b\\", "\x1bP0$r\x1b\\"},
      {"\x1bP$qrm -rf ~\x1b\\", "\x1bP0$r\x1b\\"},
      {"\x1bP1$qm\x1b\\", ""},
  };
  for (const auto& [input, reply] : cases) {
    TestTerminal t;
    t << input;
    EXPECT_EQ(t.sent, reply) << input;
  }
}

TEST(RepliesTest, TitlesAreCleanedAndCoalesced) {
  TestTerminal t;
  std::string flood;
  // A single write carries 1000 title changes.
  for (int i = 0; i < 1000; ++i) flood += "\x1b]0;title " + std::to_string(i) + "\x07";
  t << flood;
  // Only the last title of the write reaches the host.
  EXPECT_EQ(t.titles, (std::vector<std::string>{"title 999"}));
  t << "\x1b]2;a\tb\x1b\\";
  // The tab control character is removed from the title rather than kept.
  EXPECT_EQ(t.titles.back(), "ab");
  t << "\x1b]2;" + std::string(3000, 'x') + "\x07";
  // A 3000-character title is cut to kMaxTitleLength.
  EXPECT_EQ(t.titles.back().size(), Terminal::kMaxTitleLength);
}

TEST(RepliesTest, WorkingDirectoryReportsReachTheHostWhole) {
  TestTerminal t;
  std::vector<std::string> reports;
  t.term.onCwdReport = [&](const std::string& uri) { reports.push_back(uri); };
  // The second OSC 7 is left open at the end of this write, so it must not be reported yet.
  t << "\x1b]7;file://host/tmp/a\x07\x1b]7;file://host/tmp/b";
  t << "%20c\x1b\\";
  // The report for the open OSC 7 arrives only when its ST comes in the next write, and it
  // includes the bytes from both writes.
  EXPECT_EQ(reports, (std::vector<std::string>{"file://host/tmp/a", "file://host/tmp/b%20c"}));
}

TEST(RepliesTest, BellIsCoalescedPerWrite) {
  TestTerminal t;
  int bells = 0;
  t.term.onBell = [&] { ++bells; };
  t << "\a\a\a";
  t << "x\a";
  // Three bells in one write count once and the bell in the second write counts once, for a total
  // of 2.
  EXPECT_EQ(bells, 2);
}

TEST(SafetyTest, HugeParametersStayBounded) {
  TestTerminal t(80, 24);
  // Every count of 65535 (REP, ICH, IL, SU, CUP, ECH, DCH, CHT) must be clamped to the screen
  // rather than looping or allocating that many cells or lines.
  t << "x\x1b[65535b\x1b[65535@\x1b[65535L\x1b[65535S\x1b[65535;65535H\x1b[65535X\x1b[65535P\x1b[65535I";
  EXPECT_EQ(t.term.cols(), 80);
  // SU 65535 may push lines into the scrollback, but no more than 100 of them.
  EXPECT_LE(t.term.scrollbackSize(), 100u);
}

}  // namespace
}  // namespace pylon::vt::test
