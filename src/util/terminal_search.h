// Find in a terminal's text: the pattern a query compiles to, and the matches of a pattern in
// lines of text.
//
//   QRegularExpression pattern;
//   Result r = TerminalSearch::compilePattern(false, "error", false, false, &pattern);
//   auto matches = TerminalSearch::findMatches(lines, pattern);   // by line, then position
//
// A query is literal unless `regex` is on; whole word puts \b on both sides; the search is
// case-insensitive unless `caseSensitive` is on. Each line is searched on its own (a match never
// spans two lines); matches of no length are skipped. Word characters, \d, \s and \b follow
// Unicode, so a whole-word search works for words in any script.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <chrono>
#include <memory>
#include <span>
#include <vector>

#include "terminal/view_controller.h"
#include "util/result.h"

namespace pylon {

namespace vt {
class TextSnapshot;
}

// One match: `line` indexes the searched lines, `start` and `end` (exclusive) are UTF-16
// offsets in that line.
struct TerminalSearchMatch {
  int line = 0;
  int start = 0;
  int end = 0;
  bool operator==(const TerminalSearchMatch&) const = default;
};

enum class FindOption { caseSensitive, wholeWord, regex };

namespace TerminalSearch {

// Errors: "app.search.empty_query"; "app.search.bad_regex" with data "error" (the compiler's
// message). Success: "app.search.ok" with data "pattern" (the pattern as compiled); the
// compiled expression itself comes back through `compiled`.
Result compilePattern(bool caseSensitive, const QString& query, bool regex, bool wholeWord,
                      QRegularExpression* compiled = nullptr);

std::vector<TerminalSearchMatch> findMatches(const QStringList& lines, const QRegularExpression& pattern);

// How long one search may take. A pattern that backtracks without end is stopped by the
// expression engine's own match limit at each attempt; the budget bounds the whole search, so
// a keystroke never freezes the window for long.
inline constexpr std::chrono::milliseconds kSearchBudget{250};

struct Found {
  std::vector<TerminalSearchMatch> matches;
  bool complete = true;  // false: the budget ran out, `matches` holds what was found until then
};

// The same over lines held in one text, joined by '\n' (`lineStarts`: where each begins).
// The text must be valid UTF-16: it is not checked again. Patterns whose meaning cannot depend
// on what lies beyond the line (no lookaround, no subject anchors, no possessive steps) are run
// over the whole text at once, which is many times faster than line by line; a match that would
// reach into the next line sends those lines through the exact line-by-line search.
Found findMatches(QStringView text, std::span<const size_t> lineStarts, const QRegularExpression& pattern,
                  std::chrono::milliseconds budget = kSearchBudget);

// The matches of a pattern in a terminal's whole buffer (scrollback and screen, a wrapped line
// searched as one), each on the cells that show it: ready for ViewController::setSearchMarks.
struct BufferMatches {
  std::vector<vt::SearchMark> marks;
  bool complete = true;
};
BufferMatches searchBuffer(const vt::Terminal& terminal, const QRegularExpression& pattern,
                           std::chrono::milliseconds budget = kSearchBudget);

// The same for a search run again on every keystroke: the buffer's text is kept between
// searches, and after output only the screen and the lines that scrolled off it are read again.
class BufferSearch {
 public:
  BufferSearch();
  ~BufferSearch();
  BufferMatches run(const vt::Terminal& terminal, const QRegularExpression& pattern,
                    std::chrono::milliseconds budget = kSearchBudget);
  // Lets go of the kept text.
  void release();

 private:
  std::unique_ptr<vt::TextSnapshot> m_snapshot;
  const vt::Terminal* m_terminal = nullptr;
  uint64_t m_generation = 0;
};

// Whether a pattern finds the same matches in a line whatever text surrounds it, as long as
// no match reaches past the line's end.
bool isLineLocal(const QString& pattern);

}  // namespace TerminalSearch

}  // namespace pylon
