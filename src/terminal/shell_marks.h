#pragma once

// Where a shell's prompts, command lines and command outputs begin, as the shell reports them
// (OSC 133: A prompt, B command line, C output, D end with the exit status). The marks sit on
// absolute lines like every Point, follow their text through rewraps and are forgotten with
// their lines when the scrollback drops them.
//
// A program that is not a shell may send these too, unbalanced or out of order: a B or C
// without an open prompt is ignored, a D without a command closes the prompt without output,
// a second A closes the open one (as if its command ended unreported).

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "terminal/point.h"

namespace pylon::vt {

struct CommandMark {
  Point prompt;                 // A
  std::optional<Point> input;   // B
  std::optional<Point> output;  // C
  std::optional<Point> end;     // D
  std::optional<int> exitCode;  // D's status, when it gave one
  bool closed = false;
  bool failed() const { return exitCode && *exitCode != 0; }
};

class ShellMarks {
 public:
  static constexpr size_t kMaxCommands = 10000;

  // `kind` is the letter after "133;", `params` what follows it (";0" for "D;0").
  void mark(char kind, std::string_view params, Point at);
  void clear() { m_commands.clear(); }
  bool empty() const { return m_commands.empty(); }
  const std::deque<CommandMark>& commands() const { return m_commands; }

  // The cells of the output of the last command that ended, first and last inclusive; an empty
  // output gives an empty range (first after last). Nothing when no command has ended.
  struct Range {
    Point from, to;
    bool empty() const { return from > to; }
  };
  std::optional<Range> lastOutput(int cols) const;
  // The prompt line nearest above / below `line`.
  std::optional<int64_t> previousPrompt(int64_t line) const;
  std::optional<int64_t> nextPrompt(int64_t line) const;

  // For the terminal: every stored position (to move on rewraps), and forgetting what left.
  void collectPoints(std::vector<Point*>& points);
  void dropBefore(int64_t firstLine);

 private:
  CommandMark* open();
  std::deque<CommandMark> m_commands;
};

}  // namespace pylon::vt
