#include "terminal/shell_marks.h"

#include <charconv>

namespace pylon::vt {

namespace {

std::optional<int> parseStatus(std::string_view params) {
  if (params.empty() || params.front() != ';') return std::nullopt;
  params.remove_prefix(1);
  params = params.substr(0, params.find(';'));  // further fields (key=value) are not ours
  int value = 0;
  const auto [end, error] = std::from_chars(params.data(), params.data() + params.size(), value);
  if (error != std::errc() || end != params.data() + params.size()) return std::nullopt;
  return value;
}

}  // namespace

CommandMark* ShellMarks::open() {
  if (m_commands.empty() || m_commands.back().closed) return nullptr;
  return &m_commands.back();
}

void ShellMarks::mark(char kind, std::string_view params, Point at) {
  CommandMark* current = open();
  switch (kind) {
    case 'A':
      // The same prompt drawn again where it stands (the line editor redraws it after a
      // resize): still the one command, its typed part about to be marked again.
      if (current && !current->output && current->prompt == at) {
        current->input.reset();
        return;
      }
      if (current) current->closed = true;  // its end was never reported
      m_commands.push_back(CommandMark{at});
      if (m_commands.size() > kMaxCommands) m_commands.pop_front();
      return;
    case 'B':
      if (current && !current->input && !current->output) current->input = at;
      return;
    case 'C':
      if (current && !current->output) current->output = at;
      return;
    case 'D':
      if (!current) return;
      current->closed = true;
      if (current->output) {
        current->end = at;
        current->exitCode = parseStatus(params);
      }
      return;
    default:
      return;
  }
}

std::optional<ShellMarks::Range> ShellMarks::lastOutput(int cols) const {
  for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
    if (!it->output || !it->end) continue;
    Range r{*it->output, {it->end->line, it->end->col - 1}};
    // The output ends before the cell where the end was reported (the next line's start when
    // the output ended with a line break).
    if (r.to.col < 0) r.to = {r.to.line - 1, cols - 1};
    if (r.from.col >= cols) r.from = {r.from.line + 1, 0};  // began just past a full line
    return r;
  }
  return std::nullopt;
}

std::optional<int64_t> ShellMarks::previousPrompt(int64_t line) const {
  for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it)
    if (it->prompt.line < line) return it->prompt.line;
  return std::nullopt;
}

std::optional<int64_t> ShellMarks::nextPrompt(int64_t line) const {
  for (const CommandMark& c : m_commands)
    if (c.prompt.line > line) return c.prompt.line;
  return std::nullopt;
}

void ShellMarks::collectPoints(std::vector<Point*>& points) {
  for (CommandMark& c : m_commands) {
    points.push_back(&c.prompt);
    for (std::optional<Point>* p : {&c.input, &c.output, &c.end})
      if (*p) points.push_back(&**p);
  }
}

void ShellMarks::dropBefore(int64_t firstLine) {
  while (!m_commands.empty() && m_commands.front().prompt.line < firstLine) m_commands.pop_front();
}

}  // namespace pylon::vt
