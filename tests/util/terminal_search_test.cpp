// Compiling a find query and matching it line by line, fast and exact.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "util/terminal_search.h"

using namespace pylon;

namespace {

struct Query {
  QString text;
  bool regex = false;
  bool wholeWord = false;
  bool caseSensitive = false;
};

std::vector<TerminalSearchMatch> find(const Query& q, const QStringList& lines) {
  QRegularExpression pattern;
  const Result r = TerminalSearch::compilePattern(q.caseSensitive, q.text, q.regex, q.wholeWord, &pattern);
  EXPECT_TRUE(r.success) << r.toString().toStdString();
  return TerminalSearch::findMatches(lines, pattern);
}

// The texts the matches cover.
QStringList texts(const std::vector<TerminalSearchMatch>& matches, const QStringList& lines) {
  QStringList out;
  for (const auto& m : matches) out << lines[m.line].mid(m.start, m.end - m.start);
  return out;
}

// What line-by-line matching gives, the reference the fast search must agree with.
std::vector<TerminalSearchMatch> perLine(const QRegularExpression& re, const QStringList& lines) {
  std::vector<TerminalSearchMatch> out;
  for (int i = 0; i < lines.size(); ++i) {
    auto it = re.globalMatch(lines[i]);
    while (it.hasNext()) {
      const auto m = it.next();
      if (m.capturedLength() > 0) out.push_back({i, int(m.capturedStart()), int(m.capturedEnd())});
    }
  }
  return out;
}

}  // namespace

TEST(TerminalSearchTest, CompilingQueries) {
  QRegularExpression re;
  Result r = TerminalSearch::compilePattern(false, "", false, false, &re);
  EXPECT_EQ(r.code, "app.search.empty_query");
  EXPECT_FALSE(r.success);

  r = TerminalSearch::compilePattern(false, "[", true, false, &re);
  EXPECT_EQ(r.code, "app.search.bad_regex");
  EXPECT_FALSE(r.getText("error").isEmpty());
  // The same text as a literal is fine.
  r = TerminalSearch::compilePattern(false, "[", false, false, &re);
  EXPECT_EQ(r.code, "app.search.ok");
  EXPECT_EQ(r.getText("pattern"), "\\[");

  r = TerminalSearch::compilePattern(true, "cat|dog", true, true, &re);
  EXPECT_EQ(r.getText("pattern"), "\\bcat|dog\\b");  // no group is added
  EXPECT_FALSE(re.patternOptions() & QRegularExpression::CaseInsensitiveOption);
}

TEST(TerminalSearchTest, MatchingTable) {
  struct Case {
    Query query;
    QStringList lines;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {{"a.c"}, {"abc a.c"}, {"a.c"}},                                 // literal by default
      {{"a.c", true}, {"abc a.c"}, {"abc", "a.c"}},                    // a regular expression
      {{"cat", false, true}, {"concatenate", "the cat sat"}, {"cat"}},  // whole word
      {{"cat"}, {"concatenate"}, {"cat"}},
      {{"ERROR"}, {"an error", "Error!"}, {"error", "Error"}},         // case-insensitive by default
      {{"ERROR", false, false, true}, {"an error", "ERROR"}, {"ERROR"}},
      {{"[", false}, {"a [b] ["}, {"[", "["}},                         // literal brackets
      {{"x*", true}, {"axxbx", "none"}, {"xx", "x"}},                  // empty matches skipped
      {{"^\\w+", true}, {"one two", "three"}, {"one", "three"}},       // ^ at each line's start
      {{"o$", true}, {"foo", "oops"}, {"o"}},
      {{"\u043a\u043e\u0442", false, true}, {"\u043a\u043e\u0442 \u043a\u043e\u0442\u043a\u0430"}, {"\u043a\u043e\u0442"}},  // words in any script
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts(find(c.query, c.lines), c.lines), c.expected) << c.query.text.toStdString();
  }
  // Ordered by line, then position, with the offsets of each line.
  const QStringList lines{"b a", "", "a a"};
  const auto found = find({"a"}, lines);
  const std::vector<TerminalSearchMatch> expected{{0, 2, 3}, {2, 0, 1}, {2, 2, 3}};
  EXPECT_EQ(found, expected);
}

// Patterns that could see past a line's end, or that reach into the next line over the whole
// text, give exactly what matching each line alone gives.
TEST(TerminalSearchTest, EveryPatternMatchesWithinOneLine) {
  const QStringList lines{"word", "  foo bar", "x", "", "a  ", "tail end", "foo"};
  const QStringList patterns{"\\s+foo",     "(?<=\\s)foo", "(?<!\\S)foo", "\\Afoo", "end\\z",  "a\\s*$",
                             "a\\s*+$",     "[^x]+",       "\\W+",        ".*",     "o\\b|\\bt", "(?m)^f",
                             "(?s)x.*tail", "foo\\Z",      "\\n",         "(?=o)o", "^$"};
  for (const QString& p : patterns) {
    QRegularExpression re(p, QRegularExpression::UseUnicodePropertiesOption);
    ASSERT_TRUE(re.isValid()) << p.toStdString();
    EXPECT_EQ(TerminalSearch::findMatches(lines, re), perLine(re, lines)) << p.toStdString();
  }
  EXPECT_TRUE(TerminalSearch::isLineLocal("\\berror\\b"));
  EXPECT_TRUE(TerminalSearch::isLineLocal("(?:a|b)+c"));
  EXPECT_FALSE(TerminalSearch::isLineLocal("(?<=a)b"));
  EXPECT_FALSE(TerminalSearch::isLineLocal("a++"));
}

// A pattern that backtracks without end cannot hold the window: each attempt is cut by the
// engine's match limit, the whole search by its budget, and what was found before stays.
TEST(TerminalSearchTest, RunawayPatternsAreBounded) {
  QRegularExpression re;
  ASSERT_TRUE(TerminalSearch::compilePattern(false, "(a+)+$", true, false, &re).success);
  const QString runaway = QString(3000, 'a') + 'b';
  const QStringList lines{"aaa", runaway, runaway, runaway, "aa"};
  QString text = lines.join('\n');
  std::vector<size_t> starts{0};
  for (int i = 0; i + 1 < lines.size(); ++i) starts.push_back(starts.back() + size_t(lines[i].size()) + 1);

  const auto cut = TerminalSearch::findMatches(text, starts, re, std::chrono::milliseconds(1));
  EXPECT_FALSE(cut.complete);
  ASSERT_FALSE(cut.matches.empty());
  EXPECT_EQ(cut.matches.front(), (TerminalSearchMatch{0, 0, 3}));

  const auto all = TerminalSearch::findMatches(text, starts, re, std::chrono::seconds(60));
  EXPECT_TRUE(all.complete);
  const std::vector<TerminalSearchMatch> expected{{0, 0, 3}, {4, 0, 2}};
  EXPECT_EQ(all.matches, expected);
}

// Texts of millions of units are searched in parts side by side; the parts meet at line
// starts and the matches come out in order, as one search would give them.
TEST(TerminalSearchTest, LongTextsGiveTheSameMatchesInParts) {
  QStringList lines;
  for (int i = 0; i < 40000; ++i) {
    lines << QStringLiteral("%1 id=%2 some text to fill the line up to its end, id=%3 end").arg(i).arg(i * 7).arg(i % 13);
  }
  for (const QString& p : {QStringLiteral("id=\\d+"), QStringLiteral("end\\s+\\d"), QStringLiteral("(?<=, )id")}) {
    QRegularExpression re(p);
    const auto found = TerminalSearch::findMatches(lines, re);
    EXPECT_EQ(found.size(), perLine(re, lines).size()) << p.toStdString();
    EXPECT_TRUE(found == perLine(re, lines)) << p.toStdString();
  }
}

// Literal queries take several matches of a line per call of the expression engine; they come
// out exactly as stepping through the line one match at a time gives them.
TEST(TerminalSearchTest, LiteralQueriesFoundManyTimesPerLine) {
  QStringList lines{"aaaaaaaaaaaaaaaaaaaaaaa", "id=1 ID=2 id=3 Id=4 x id=5 id=6 id=7 id=8 id=9 id=10", "", "cat concatenate cat.",
                    "a.b a.b a.b", "\u0428\u0418\u0428 \u0448\u0438\u0448"};
  for (int i = 0; i < 200; ++i) lines << QStringLiteral("line %1 id=%1 and id=%2").arg(i).arg(i * 3);
  const std::vector<Query> queries{{"aa"}, {"id="}, {"ID=", false, false, true}, {"cat", false, true},
                                   {"a.b"}, {"\u0448\u0438\u0448"}, {"id=1", false, true}};
  for (const Query& q : queries) {
    QRegularExpression re;
    ASSERT_TRUE(TerminalSearch::compilePattern(q.caseSensitive, q.text, q.regex, q.wholeWord, &re).success);
    EXPECT_TRUE(TerminalSearch::findMatches(lines, re) == perLine(re, lines)) << q.text.toStdString();
  }
  EXPECT_EQ(texts(find({"aa"}, {"aaaaa"}), {"aaaaa"}), QStringList({"aa", "aa"}));
}
