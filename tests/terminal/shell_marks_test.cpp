// Prompt, command and output marks (OSC 133) as shells send them, and as other programs might.
#include "terminal/shell_marks.h"

#include "terminal_test_util.h"

namespace pylon::vt {
namespace {

using test::TestTerminal;

constexpr const char* A = "\x1b]133;A\x07";
constexpr const char* B = "\x1b]133;B\x07";
constexpr const char* C = "\x1b]133;C\x07";

std::string D(int status) { return "\x1b]133;D;" + std::to_string(status) + "\x07"; }

// One prompt, a command typed and run, its output and its end, as the shell scripts send them.
std::string command(const std::string& line, const std::string& output, int status) {
  return std::string(A) + "$ " + B + line + "\r\n" + C + output + D(status);
}

TEST(ShellMarksTest, LastOutputIsExactlyWhatTheLastCommandPrinted) {
  TestTerminal t(20, 6);
  t << command("ls", "one\r\ntwo\r\n", 0) << command("printf 'a\\nb\\n'", "a\r\nb\r\n", 0) << A << "$ " << B;
  EXPECT_EQ(t.term.lastCommandOutput(), "a\nb");
  // A command that printed nothing has an empty output, not the one before it.
  t << "false\r\n" << C << D(1) << A << "$ " << B;
  EXPECT_EQ(t.term.lastCommandOutput(), "");
  EXPECT_TRUE(t.term.shellMarks().commands()[2].failed());
  EXPECT_FALSE(t.term.shellMarks().commands()[1].failed());
  // Output without a final line break ends where the next prompt's end mark stands.
  t << "echo -n x\r\n" << C << "xyz" << D(0);
  EXPECT_EQ(t.term.lastCommandOutput(), "xyz");
}

TEST(ShellMarksTest, WithoutMarksThereIsNoAnswer) {
  TestTerminal t(20, 6);
  t << "$ ls\r\none\r\n$ ";
  EXPECT_FALSE(t.term.lastCommandOutput());
  EXPECT_TRUE(t.term.shellMarks().empty());
}

TEST(ShellMarksTest, PromptsAreFoundAboveAndBelowALine) {
  TestTerminal t(20, 4, 100);
  t << command("a", "1\r\n", 0) << command("b", "2\r\n3\r\n", 0) << command("c", "", 0) << A << "$ ";
  const auto& commands = t.term.shellMarks().commands();
  ASSERT_EQ(commands.size(), 4u);
  const int64_t first = commands[0].prompt.line, second = commands[1].prompt.line, third = commands[2].prompt.line;
  EXPECT_EQ(second - first, 2);
  EXPECT_EQ(third - second, 3);
  EXPECT_EQ(t.term.shellMarks().previousPrompt(third), second);
  EXPECT_EQ(t.term.shellMarks().previousPrompt(first), std::nullopt);
  EXPECT_EQ(t.term.shellMarks().nextPrompt(first), second);
  EXPECT_EQ(t.term.shellMarks().nextPrompt(commands[3].prompt.line), std::nullopt);
}

TEST(ShellMarksTest, UnbalancedOrRepeatedMarksFromOtherProgramsNeverMislead) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t commands;
    std::optional<std::string> lastOutput;
  };
  const Case cases[] = {
      {"C and D without a prompt are ignored", std::string(C) + "out\r\n" + D(0), 0, std::nullopt},
      {"B without a prompt is ignored", std::string(B) + "x", 0, std::nullopt},
      {"two prompts in a row: the first ends without output", std::string(A) + "$ " + A + "$ ", 2, std::nullopt},
      {"a prompt redrawn in place (after a resize) stays one command",
       std::string(A) + "$ " + B + "\r\x1b[K\r" + A + "$ " + B + "ls\r\n" + C + "x\r\n" + D(0), 1, "x"},
      {"D without C closes the prompt without output", std::string(A) + "$ " + D(0), 1, std::nullopt},
      {"a second C keeps the first", std::string(A) + "$ " + B + "x\r\n" + C + "1\r\n" + C + "2\r\n" + D(0), 1,
       "1\n2"},
      {"a D with a word for a status has no status", std::string(A) + "$ " + C + "o\r\n" + "\x1b]133;D;x\x07", 1, "o"},
      {"an unknown letter is ignored", std::string("\x1b]133;Z\x07") + A, 1, std::nullopt},
      {"an empty mark is ignored", std::string("\x1b]133;\x07"), 0, std::nullopt},
  };
  for (const Case& c : cases) {
    TestTerminal t(20, 6);
    t << c.bytes;
    EXPECT_EQ(t.term.shellMarks().commands().size(), c.commands) << c.what;
    EXPECT_EQ(t.term.lastCommandOutput(), c.lastOutput) << c.what;
  }
}

TEST(ShellMarksTest, MarksStayOnTheirTextAndLeaveWithIt) {
  TestTerminal t(10, 3, 5);
  t << command("x", "0123456789abcde\r\n", 3) << A << "$ ";
  EXPECT_EQ(t.term.lastCommandOutput(), "0123456789abcde");
  // A narrower screen rewraps the output over more rows; the marks move with it.
  t.term.resize(5, 3);
  EXPECT_EQ(t.term.lastCommandOutput(), "0123456789abcde");
  t.term.resize(10, 3);
  // The alternate screen's programs cannot mark the shell's lines.
  t << "\x1b[?1049h" << A << C << D(9) << "\x1b[?1049l";
  EXPECT_EQ(t.term.shellMarks().commands().size(), 2u);
  // Once the scrollback drops the lines, their marks go too.
  for (int i = 0; i < 12; ++i) t << "line\r\n";
  EXPECT_TRUE(t.term.shellMarks().empty());
  EXPECT_FALSE(t.term.lastCommandOutput());
  // A reset forgets them at once.
  t << command("y", "1\r\n", 0);
  t.term.reset();
  EXPECT_TRUE(t.term.shellMarks().empty());
}

TEST(ShellMarksTest, TheNumberOfRememberedCommandsIsBounded) {
  TestTerminal t(10, 3, 10);
  std::string burst;
  // Prompts alternate between two cells of one line: a prompt repeated in place counts once.
  for (size_t i = 0; i < ShellMarks::kMaxCommands + 50; ++i) burst += std::string(i % 2 ? "\r$" : "\r") + A;
  t << burst;
  EXPECT_EQ(t.term.shellMarks().commands().size(), ShellMarks::kMaxCommands);
}

}  // namespace
}  // namespace pylon::vt
