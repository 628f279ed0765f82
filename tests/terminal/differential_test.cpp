// Differential tests: the same byte streams go to this engine and to tmux, a real terminal
// multiplexer with its own emulator, and the visible text of the two screens must agree.
// Streams are the fixtures in fixtures/ (crafted screens, a colour test, and recordings of vim,
// less, htop and git log). Skipped when tmux is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "terminal/terminal.h"

namespace pylon::vt {
namespace {

namespace fs = std::filesystem;

constexpr int kCols = 80;
constexpr int kRows = 24;

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

// tmux prints a cell drawn with the DEC line-drawing set by the letter the program sent, where
// this engine stores the character it stands for; both sides are compared in letters.
std::string decLetters(const std::string& line) {
  static const std::pair<const char*, char> kMap[] = {
      {"\u25c6", '`'}, {"\u2592", 'a'}, {"\u00b0", 'f'}, {"\u00b1", 'g'}, {"\u2518", 'j'}, {"\u2510", 'k'},
      {"\u250c", 'l'}, {"\u2514", 'm'}, {"\u253c", 'n'}, {"\u23ba", 'o'}, {"\u23bb", 'p'}, {"\u2500", 'q'},
      {"\u23bc", 'r'}, {"\u23bd", 's'}, {"\u251c", 't'}, {"\u2524", 'u'}, {"\u2534", 'v'}, {"\u252c", 'w'},
      {"\u2502", 'x'}, {"\u2264", 'y'}, {"\u2265", 'z'}, {"\u03c0", '{'}, {"\u2260", '|'}, {"\u00a3", '}'},
      {"\u00b7", '~'},
  };
  std::string out = line;
  for (const auto& [utf8, letter] : kMap) {
    const std::string from(utf8);
    for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + 1)) {
      out.replace(at, from.size(), 1, letter);
    }
  }
  return out;
}

// A tmux server of its own (socket name unique to this process), fed with cat.
class TmuxPeer {
 public:
  explicit TmuxPeer(const std::string& tag) {
    m_socket = "pylon-diff-" + std::to_string(getpid()) + "-" + tag;
    m_config = (fs::temp_directory_path() / (m_socket + ".conf")).string();
    std::ofstream(m_config) << "set -g status off\nset -g history-limit 100\n";
  }
  ~TmuxPeer() {
    std::string socketPath = rtrim(run(tmux() + " display -p '#{socket_path}' 2>/dev/null"));
    if (!socketPath.empty() && socketPath.back() == '\n') socketPath.pop_back();
    run(tmux() + " kill-server 2>/dev/null");
    if (socketPath.find("pylon-diff-") != std::string::npos) std::remove(socketPath.c_str());
    std::remove(m_config.c_str());
  }

  // The visible screen after the pane has shown the whole file.
  std::vector<std::string> screenAfter(const fs::path& fixture) {
    // Raw output in the pane (no LF to CR LF mapping), then the bytes, then a title that says
    // the end was reached: tmux handles a pane's output in order, so once the title shows, the
    // screen holds everything before it.
    const std::string marker = "pylon-done-" + m_socket;
    const std::string inner = "stty raw -echo -opost; cat \"" + fixture.string() + "\"; printf \"\\\\033]2;" +
                              marker + "\\\\007\"; sleep 60";
    run(tmux() + " new-session -d -x " + std::to_string(kCols) + " -y " + std::to_string(kRows) + " " +
        quote(inner) + " 2>&1");
    for (int i = 0; i < 400; ++i) {
      if (run(tmux() + " display -p -t 0 '#{pane_title}' 2>&1").find(marker) != std::string::npos) break;
      usleep(50 * 1000);
    }
    std::istringstream text(run(tmux() + " capture-pane -p -t 0 2>&1"));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line)) lines.push_back(rtrim(line));
    return lines;
  }

 private:
  std::string tmux() const { return "LC_ALL=C.UTF-8 tmux -u -L " + m_socket + " -f " + quote(m_config); }
  std::string m_socket;
  std::string m_config;
};

std::vector<std::string> engineScreen(const fs::path& fixture) {
  std::ifstream in(fixture, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Terminal term(kCols, kRows, 100);
  // replay in uneven pieces so sequences and characters are split as a pty would split them
  for (size_t i = 0, step = 1; i < bytes.size(); i += step, step = step * 7 % 61 + 1) {
    term.write(std::string_view(bytes).substr(i, step));
  }
  std::vector<std::string> lines;
  for (int r = 0; r < kRows; ++r) lines.push_back(term.screenLineText(r));
  return lines;
}

bool haveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

class DifferentialTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DifferentialTest, ScreenTextMatchesTmux) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  const fs::path fixture = fs::path(PYLON_VT_FIXTURES) / (GetParam() + ".bytes");
  ASSERT_TRUE(fs::exists(fixture)) << fixture;
  TmuxPeer peer(GetParam());
  const std::vector<std::string> theirs = peer.screenAfter(fixture);
  const std::vector<std::string> ours = engineScreen(fixture);
  ASSERT_EQ(theirs.size(), ours.size()) << "tmux gave " << theirs.size() << " lines";
  for (size_t r = 0; r < ours.size(); ++r) {
    EXPECT_EQ(decLetters(ours[r]), decLetters(theirs[r])) << GetParam() << ", row " << r + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DifferentialTest,
                         ::testing::Values("vt_cursor_movement", "vt_wrap_tabs_wide", "vt_insert_delete",
                                           "vt_scroll_regions", "vt_charsets_alternate", "colour_test",
                                           "vim_file", "less_file", "htop_screen", "git_log_color", "vt_text_edge_cases"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace pylon::vt
