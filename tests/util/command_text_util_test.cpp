// Cleaning commands copied from chats and terminals before they are sent to a pane.
#include <gtest/gtest.h>

#include "util/command_text_util.h"

using namespace pylon;

namespace {
// One table row: a label for the trace, the pasted text, the expected cleaned text and the number
// of lines counted as commands.
struct Case {
  const char* name;
  const char* text;
  const char* clean;
  int commands;
};
}  // namespace

// Fence lines are dropped, and a single pair of backticks around the whole text is stripped. One
// leading $, > or '# ' marker per line is removed. Blank lines are kept in the text but not
// counted, and more than one counted line makes the text multi-command.
TEST(CommandTextUtil, SanitizeAndCount) {
  const Case cases[] = {
      {"empty", "", "", 0},
      {"blanks", "  \n\t ", "", 0},
      {"fenced block", "```bash\n$ ls -la\n```", "ls -la", 1},
      {"fence lines anywhere", "run:\n  ```sh\necho a\n```\ndone", "run:\necho a\ndone", 3},
      {"wrapping backticks", "`git status`", "git status", 1},
      {"only the outer backticks", "`a` and `b`", "a` and `b", 1},
      {"one backtick", "`", "`", 1},
      {"markers keep indentation", "  $ make\n  > echo hi", "make\n  echo hi", 2},
      {"hash without blank stays", "#include <x>", "#include <x>", 1},
      {"hash comment", "# comment", "comment", 1},
      {"one marker per line", "$ $ ls", "$ ls", 1},
      {"blank lines do not count", "echo a\n\n  \necho b", "echo a\n\n  \necho b", 2},
      {"surrounding space", "\n  ls -l  \n", "ls -l", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CommandTextUtil::sanitizeCommand(QString::fromUtf8(c.text)), QString::fromUtf8(c.clean));
    EXPECT_EQ(CommandTextUtil::countCommandLines(QString::fromUtf8(c.text)), c.commands);
    EXPECT_EQ(CommandTextUtil::isMultiCommand(QString::fromUtf8(c.text)), c.commands > 1);
  }
}

// Lines split at \n, \r\n or a lone \r, and a single trailing break adds no line. So "a\rb\n\nc"
// counts a, b, an empty line and c as 4.
TEST(CommandTextUtil, PastedLineCount) {
  EXPECT_EQ(CommandTextUtil::pastedLineCount("ls"), 1);
  EXPECT_EQ(CommandTextUtil::pastedLineCount("ls\n"), 1);
  EXPECT_EQ(CommandTextUtil::pastedLineCount("a\nb"), 2);
  EXPECT_EQ(CommandTextUtil::pastedLineCount("a\r\nb\r\nc\r\n"), 3);
  EXPECT_EQ(CommandTextUtil::pastedLineCount("a\rb\n\nc"), 4);
}
