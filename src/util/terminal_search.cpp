#include "util/terminal_search.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include "terminal/text_snapshot.h"

namespace pylon::TerminalSearch {

namespace {

constexpr auto kNoCheck = QRegularExpression::DontCheckSubjectStringMatchOption;
// A search over the whole text that ends without a match after this long may have been cut
// short by the expression engine's match limit (which reports no match): the rest is searched
// again line by line.
constexpr qint64 kSuspectMs = 20;
// Long texts are cut at line starts into parts of at least this many units, searched side by
// side: matching costs a fixed toll per match, so a query found everywhere takes the longest.
constexpr qsizetype kMinPartUnits = 1 << 20;
}  // namespace

Result compilePattern(bool caseSensitive, const QString& query, bool regex, bool wholeWord,
                      QRegularExpression* compiled) {
  if (query.isEmpty()) return Result::error(QStringLiteral("app.search.empty_query"));
  QString pattern = regex ? query : QRegularExpression::escape(query);
  if (wholeWord) pattern = QStringLiteral("\\b") + pattern + QStringLiteral("\\b");
  QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
  if (!caseSensitive) options |= QRegularExpression::CaseInsensitiveOption;
  QRegularExpression re(pattern, options);
  if (!re.isValid()) {
    return Result::error(QStringLiteral("app.search.bad_regex"),
                         {.data = Json{{"error", re.errorString().toStdString()}}});
  }
  re.optimize();
  if (compiled) *compiled = re;
  return Result::ok(QStringLiteral("app.search.ok"), Json{{"pattern", pattern.toStdString()}});
}

std::vector<TerminalSearchMatch> findMatches(const QStringList& lines, const QRegularExpression& pattern) {
  QString text;
  std::vector<size_t> starts;
  starts.reserve(size_t(lines.size()));
  for (const QString& line : lines) {
    if (!starts.empty()) text += QLatin1Char('\n');
    starts.push_back(size_t(text.size()));
    text += line;
  }
  // Text from outside may hold lone surrogates; the search assumes valid UTF-16.
  if (!text.isValidUtf16()) {
    const QList<uint> ucs4 = text.toUcs4();  // lone surrogates become U+FFFD, one unit each
    text = QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()), ucs4.size());
  }
  return findMatches(text, starts, pattern, std::chrono::milliseconds::max()).matches;
}

bool isLineLocal(const QString& pattern) {
  static const char* const kUnsafe[] = {"(*", "\\A", "\\z", "\\Z", "\\G", "\\K", "++", "*+", "?+", "}+"};
  for (const char* unsafe : kUnsafe) {
    if (pattern.contains(QLatin1String(unsafe))) return false;
  }
  // Groups: plain (?:...) and the case flag are fine; lookaround, atomic groups, flags that
  // change what ^ and $ mean, and the rest are not.
  for (qsizetype i = pattern.indexOf(QLatin1String("(?")); i >= 0; i = pattern.indexOf(QLatin1String("(?"), i + 2)) {
    const QStringView rest = QStringView(pattern).mid(i + 2);
    if (!rest.startsWith(u':') && !rest.startsWith(u"i)") && !rest.startsWith(u"i:")) return false;
  }
  return true;
}

namespace {

class Search {
 public:
  // `text` may hold lines before the first of `starts`; only these lines are searched.
  Search(QStringView text, std::span<const size_t> starts, QRegularExpression pattern, std::chrono::milliseconds budget)
      : m_text(text), m_starts(starts), m_pattern(std::move(pattern)), m_budget(budget) {
    m_clock.start();
  }

  Found run() {
    if (!m_pattern.isValid() || m_starts.empty()) return std::move(m_found);
    if (!isLineLocal(m_pattern.pattern())) {
      m_found.complete = searchLines(0, m_starts.size());
    } else {
      m_found.complete = searchWhole();
    }
    return std::move(m_found);
  }

 private:
  size_t lineEnd(size_t line) const { return line + 1 < m_starts.size() ? m_starts[line + 1] - 1 : size_t(m_text.size()); }
  size_t lineOf(size_t pos, size_t from) const {
    while (from + 1 < m_starts.size() && m_starts[from + 1] <= pos) ++from;
    return from;
  }
  bool outOfTime() const { return m_clock.elapsed() >= m_budget.count(); }
  void add(size_t line, size_t start, size_t end) {
    m_found.matches.push_back({int(line), int(start - m_starts[line]), int(end - m_starts[line])});
  }
  void dropFrom(size_t line) {
    while (!m_found.matches.empty() && size_t(m_found.matches.back().line) >= line) m_found.matches.pop_back();
  }

  // Each line as its own subject: exact for every pattern.
  bool searchLines(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      if (outOfTime()) return false;
      const QStringView subject = m_text.mid(qsizetype(m_starts[i]), qsizetype(lineEnd(i) - m_starts[i]));
      QRegularExpressionMatchIterator it = m_pattern.globalMatch(subject, 0, QRegularExpression::NormalMatch, kNoCheck);
      while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() > 0) add(i, m_starts[i] + size_t(m.capturedStart()), m_starts[i] + size_t(m.capturedEnd()));
      }
    }
    return true;
  }

  // The whole text at once, ^ and $ at every line's ends. Matches that reach into the next line
  // are not matches of one line: those lines are searched again one by one.
  bool searchWhole() {
    QRegularExpression whole = m_pattern;
    const QString source = m_pattern.pattern();
    if (source.contains(u'^') || source.contains(u'$')) {
      whole = QRegularExpression(QStringLiteral("(*LF)") + source,
                                 m_pattern.patternOptions() | QRegularExpression::MultilineOption);
    }
    size_t line = 0;
    qsizetype offset = qsizetype(m_starts[0]);
    while (true) {
      // Each step of the iterator looks for the following match: the time of the last step
      // tells whether the end came quickly or after a long look.
      qint64 before = m_clock.elapsed();
      QRegularExpressionMatchIterator it = whole.globalMatch(m_text, offset, QRegularExpression::NormalMatch, kNoCheck);
      qint64 now = m_clock.elapsed();
      qint64 lastFetch = now - before;
      bool restarted = false;
      while (it.hasNext()) {
        before = now;
        const QRegularExpressionMatch m = it.next();
        now = m_clock.elapsed();
        lastFetch = now - before;
        const size_t start = size_t(m.capturedStart());
        const size_t end = size_t(m.capturedEnd());
        line = lineOf(start, line);
        if (end > lineEnd(line)) {
          const size_t last = lineOf(end - 1, line);
          dropFrom(line);
          if (!searchLines(line, last + 1)) return false;
          if (last + 1 >= m_starts.size()) return true;
          line = last + 1;
          offset = qsizetype(m_starts[line]);
          restarted = true;
          break;
        }
        if (end > start) add(line, start, end);
        if (now >= m_budget.count()) return false;
      }
      if (restarted) continue;
      if (lastFetch < kSuspectMs) return true;
      // The last look took long and found nothing: it may have hit the match limit. The lines
      // from the last match on are searched again one by one.
      const size_t from = m_found.matches.empty() ? lineOf(size_t(offset), 0) : size_t(m_found.matches.back().line);
      dropFrom(from);
      return searchLines(from, m_starts.size());
    }
  }

  QStringView m_text;
  std::span<const size_t> m_starts;
  QRegularExpression m_pattern;
  std::chrono::milliseconds m_budget;
  QElapsedTimer m_clock;
  Found m_found;
};

}  // namespace

Found findMatches(QStringView text, std::span<const size_t> lineStarts, const QRegularExpression& pattern,
                  std::chrono::milliseconds budget) {
  const int parts = int(std::min<qsizetype>(QThread::idealThreadCount(), text.size() / kMinPartUnits));
  if (parts <= 1) return Search(text, lineStarts, pattern, budget).run();
  // Each part ends where a line ends, and gets an expression of its own (one per thread).
  struct Part {
    size_t firstLine;
    size_t endLine;
  };
  QList<Part> cuts;
  size_t first = 0;
  for (int k = 1; k <= parts && first < lineStarts.size(); ++k) {
    const size_t goal = size_t(text.size()) * size_t(k) / size_t(parts);
    size_t end = size_t(std::lower_bound(lineStarts.begin(), lineStarts.end(), goal) - lineStarts.begin());
    if (k == parts || end <= first) end = k == parts ? lineStarts.size() : first + 1;
    cuts << Part{first, end};
    first = end;
  }
  const QString source = pattern.pattern();
  const QRegularExpression::PatternOptions options = pattern.patternOptions();
  const QList<Found> found = QtConcurrent::blockingMapped<QList<Found>>(cuts, [&](const Part& part) {
    const qsizetype end = part.endLine < lineStarts.size() ? qsizetype(lineStarts[part.endLine]) - 1 : text.size();
    Found f = Search(text.first(end), lineStarts.subspan(part.firstLine, part.endLine - part.firstLine),
                     QRegularExpression(source, options), budget)
                  .run();
    for (TerminalSearchMatch& m : f.matches) m.line += int(part.firstLine);
    return f;
  });
  Found all;
  size_t total = 0;
  for (const Found& f : found) total += f.matches.size();
  all.matches.reserve(total);
  for (const Found& f : found) {
    all.matches.insert(all.matches.end(), f.matches.begin(), f.matches.end());
    all.complete = all.complete && f.complete;
  }
  return all;
}

namespace {

BufferMatches matchesOnCells(vt::TextSnapshot& snapshot, const QRegularExpression& pattern,
                             std::chrono::milliseconds budget) {
  // The snapshot's text is valid UTF-16 by construction.
  const QStringView text(reinterpret_cast<const QChar*>(snapshot.text().data()), qsizetype(snapshot.text().size()));
  const Found found = findMatches(text, snapshot.lineStarts(), pattern, budget);
  BufferMatches out;
  out.complete = found.complete;
  out.marks.reserve(found.matches.size());
  for (const TerminalSearchMatch& m : found.matches) {
    const auto [first, last] = snapshot.cellsOf(size_t(m.line), size_t(m.start), size_t(m.end));
    out.marks.push_back({first, last});
  }
  return out;
}

}  // namespace

BufferMatches searchBuffer(const vt::Terminal& terminal, const QRegularExpression& pattern,
                           std::chrono::milliseconds budget) {
  vt::TextSnapshot snapshot(terminal);
  return matchesOnCells(snapshot, pattern, budget);
}

BufferSearch::BufferSearch() = default;
BufferSearch::~BufferSearch() = default;

BufferMatches BufferSearch::run(const vt::Terminal& terminal, const QRegularExpression& pattern,
                                std::chrono::milliseconds budget) {
  if (!m_snapshot || m_terminal != &terminal) {
    m_snapshot.reset();  // the old text goes before the new one is read
    m_snapshot = std::make_unique<vt::TextSnapshot>(terminal);
    m_terminal = &terminal;
  } else if (m_generation != terminal.contentGeneration()) {
    m_snapshot->update();  // only what changed is read again
  }
  m_generation = terminal.contentGeneration();
  return matchesOnCells(*m_snapshot, pattern, budget);
}

void BufferSearch::release() {
  m_snapshot.reset();
  m_terminal = nullptr;
}

}  // namespace pylon::TerminalSearch
