/*
 * Table tests for quoting text for POSIX shells, PowerShell and the Windows argument convention,
 * and for splitting an argument string into words.
 */
#include <gtest/gtest.h>

#include "util/shell_quote.h"
#include "util/utils.h"

using namespace pylon;

TEST(ShellQuote, AllDialects) {
  struct Case {
    ShellDialect dialect;
    QString text;
    QString expected;
  };
  // POSIX cannot escape inside single quotes, so it closes the quote, escapes the quote mark, and
  // reopens. Windows text without spaces or quotes stays bare. Inside double quotes, backslashes
  // before a quote or before the closing quote are doubled, so "C:\dir with space\" ends in two
  // backslashes.
  const std::vector<Case> cases = {
      {ShellDialect::posix, "plain", "'plain'"},
      {ShellDialect::posix, "it's", R"('it'\''s')"},
      {ShellDialect::posix, "", "''"},
      {ShellDialect::powerShell, "it's", "'it''s'"},
      {ShellDialect::windowsArgv, "", "\"\""},
      {ShellDialect::windowsArgv, R"(C:\tools\x.exe)", R"(C:\tools\x.exe)"},
      {ShellDialect::windowsArgv, R"(C:\Program Files\x)", R"("C:\Program Files\x")"},
      {ShellDialect::windowsArgv, R"(C:\dir with space\)", R"("C:\dir with space\\")"},
      {ShellDialect::windowsArgv, R"(say "hi")", R"("say \"hi\"")"},
      {ShellDialect::windowsArgv, R"(a\"b)", R"("a\\\"b")"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellQuote::quote(c.dialect, c.text), c.expected) << c.text.toStdString();
}

TEST(TokenizeArgs, PosixWordsAndFallback) {
  struct Case {
    QString text;
    QStringList words;
  };
  // Double quotes honour backslash escapes, and single quotes keep a backslash as text. Adjacent
  // quoted pieces join into one word. An unclosed quote makes the whole text fall back to plain
  // whitespace splitting, which keeps the quote mark.
  const std::vector<Case> cases = {
      {"", {}},
      {"   ", {}},
      {R"(-o "ServerAliveInterval 30")", {"-o", "ServerAliveInterval 30"}},
      {"-o 'a b' c", {"-o", "a b", "c"}},
      {R"(a\ b c)", {"a b", "c"}},
      {R"("x\"y" 'z\n')", {"x\"y", "z\\n"}},
      {R"(a""b '' c)", {"ab", "", "c"}},
      {"  tabs\tand\nnewlines  ", {"tabs", "and", "newlines"}},
      {R"(-o "unclosed quote)", {"-o", "\"unclosed", "quote"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::tokenizeArgs(c.text), c.words) << c.text.toStdString();
}
