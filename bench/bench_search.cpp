// Find in a pane's buffer, as the pane runs it on every keystroke: the buffer's text, the
// expression over it, each match put on its cells; and the first frame with the marks drawn.
// 50,000 lines of 120 columns of log-like scrollback.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_search
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "engine/workloads.h"
#include "terminal/text_snapshot.h"
#include "util/terminal_search.h"
#include "widgets/terminal_view.h"

using namespace pylon;

namespace {

constexpr int kLines = 50000;
constexpr int kCols = 120;

// Log lines of exactly 120 columns. Every line holds "id=" twice (100,000 matches in all);
// one line in 50 says "timeout", one in 100 "req-<n> failed".
std::string logText() {
  bench::Lcg rng(7);
  static const char* const kLevels[] = {"INFO ", "DEBUG", "WARN ", "INFO "};
  static const char* const kPaths[] = {"/api/v1/items", "/api/v1/users", "/healthz", "/api/v2/search?q=term"};
  std::string out;
  out.reserve(size_t(kLines) * (kCols + 2));
  char line[512];
  for (int i = 0; i < kLines; ++i) {
    const unsigned n = rng.below(100000);
    const char* event = i % 50 == 0 ? "timeout while reading" : i % 100 == 1 ? "failed" : "done";
    int len = std::snprintf(line, sizeof line, "2026-12-16 19:%02u:%02u.%03u %s [worker-%02u] id=%05u req-%u %s %s id=%u %ums ",
                            rng.below(60), rng.below(60), rng.below(1000), kLevels[rng.below(4)], rng.below(16), n, n,
                            event, kPaths[rng.below(4)], rng.below(1000), rng.below(500));
    std::string s(line, size_t(std::min(len, kCols)));
    while (s.size() < size_t(kCols)) s.push_back(static_cast<char>('a' + rng.below(26)));
    out += s;
    out += "\r\n";
  }
  return out;
}

struct Buffer {
  vt::Terminal term{kCols, 40, size_t(kLines)};
  vt::ViewController controller{term};
  Buffer() { term.write(logText()); }
};

Buffer& buffer() {
  static Buffer b;
  return b;
}

QRegularExpression compile(const QString& query, bool regex) {
  QRegularExpression pattern;
  TerminalSearch::compilePattern(false, query, regex, false, &pattern);
  return pattern;
}

// From a new query to the marks in the view controller, as TerminalPane::runFindSearch does.
// Cold: the buffer changed since the last keystroke, its text is read again. Warm: the buffer
// stayed as it was (typing a query while the program waits), its text is kept.
void search(benchmark::State& state, const QString& query, bool regex) {
  Buffer& b = buffer();
  const bool warm = state.range(0) != 0;
  TerminalSearch::BufferSearch searcher;
  size_t count = 0;
  for (auto _ : state) {
    if (!warm) searcher.release();
    const QRegularExpression pattern = compile(query, regex);
    TerminalSearch::BufferMatches found = searcher.run(b.term, pattern);
    count = found.marks.size();
    b.controller.setSearchMarks(&b, std::move(found.marks), count ? 0 : -1, 0x59FFEB3B, 0x8869F0AE);
  }
  state.counters["matches"] = double(count);
  state.counters["lines"] = double(b.term.endLine() - b.term.firstLine());
}

}  // namespace

static void BM_SearchLiteral(benchmark::State& state) { search(state, "TIMEOUT", false); }
BENCHMARK(BM_SearchLiteral)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_SearchRegex(benchmark::State& state) { search(state, "req-\\d+ failed", true); }
BENCHMARK(BM_SearchRegex)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Output arrives between keystrokes (a line per search, the scrollback full): the kept text
// loses its oldest line and gains the new one, the rest is not read again.
static void BM_SearchLiteralWhileOutputArrives(benchmark::State& state) {
  static Buffer b;  // its own: the output changes it
  TerminalSearch::BufferSearch searcher;
  searcher.run(b.term, compile("TIMEOUT", false));
  size_t count = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.term.write("2026-12-16 20:00:00.000 INFO  [worker-01] id=1 new output line " + std::to_string(n++) + "\r\n");
    state.ResumeTiming();
    TerminalSearch::BufferMatches found = searcher.run(b.term, compile("TIMEOUT", false));
    count = found.marks.size();
    b.controller.setSearchMarks(&b, std::move(found.marks), count ? 0 : -1, 0x59FFEB3B, 0x8869F0AE);
  }
  state.counters["matches"] = double(count);
}
BENCHMARK(BM_SearchLiteralWhileOutputArrives)->Unit(benchmark::kMillisecond);

static void BM_SearchLiteralWholeWord(benchmark::State& state) {
  Buffer& b = buffer();
  for (auto _ : state) {
    QRegularExpression pattern;
    TerminalSearch::compilePattern(false, "failed", false, true, &pattern);
    benchmark::DoNotOptimize(TerminalSearch::searchBuffer(b.term, pattern));
  }
}
BENCHMARK(BM_SearchLiteralWholeWord)->Unit(benchmark::kMillisecond);

static void BM_Search100kMatches(benchmark::State& state) { search(state, "id=", false); }
BENCHMARK(BM_Search100kMatches)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same, then the frame that shows them: the view draws only the marks of its rows.
static void BM_Search100kMatchesAndFrame(benchmark::State& state) {
  Buffer& b = buffer();
  TerminalView view(b.term, &b.controller);
  view.setPadding(QMargins());
  const QSizeF cell = view.cellSize();
  QImage image(QSize(int(kCols * cell.width()), int(40 * cell.height())), QImage::Format_ARGB32_Premultiplied);
  TerminalSearch::BufferSearch searcher;
  const bool warm = state.range(0) != 0;
  size_t count = 0;
  for (auto _ : state) {
    if (!warm) searcher.release();
    const QRegularExpression pattern = compile("id=", false);
    TerminalSearch::BufferMatches found = searcher.run(b.term, pattern);
    count = found.marks.size();
    const int64_t line = found.marks.empty() ? 0 : found.marks.front().start.line;
    b.controller.setSearchMarks(&b, std::move(found.marks), 0, 0x59FFEB3B, 0x8869F0AE);
    view.scrollToLine(line);
    QPainter painter(&image);
    view.paintContent(painter, image.rect());
  }
  state.counters["matches"] = double(count);
}
BENCHMARK(BM_Search100kMatchesAndFrame)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The frame alone, with the 100,000 marks in place.
static void BM_FrameWith100kMarks(benchmark::State& state) {
  Buffer& b = buffer();
  TerminalView view(b.term, &b.controller);
  view.setPadding(QMargins());
  const QSizeF cell = view.cellSize();
  QImage image(QSize(int(kCols * cell.width()), int(40 * cell.height())), QImage::Format_ARGB32_Premultiplied);
  TerminalSearch::BufferMatches found = TerminalSearch::searchBuffer(b.term, compile("id=", false));
  const int64_t line = found.marks.front().start.line;
  b.controller.setSearchMarks(&b, std::move(found.marks), 0, 0x59FFEB3B, 0x8869F0AE);
  view.scrollToLine(line);
  for (auto _ : state) {
    QPainter painter(&image);
    view.paintContent(painter, image.rect());
  }
}
BENCHMARK(BM_FrameWith100kMarks)->Unit(benchmark::kMillisecond);

// The parts: the buffer's text alone, and the expression over it alone.
static void BM_BufferText(benchmark::State& state) {
  Buffer& b = buffer();
  for (auto _ : state) benchmark::DoNotOptimize(vt::TextSnapshot(b.term).text().size());
}
BENCHMARK(BM_BufferText)->Unit(benchmark::kMillisecond);

static void matchOnly(benchmark::State& state, const QString& query, bool regex) {
  vt::TextSnapshot snap(buffer().term);
  const QStringView text(reinterpret_cast<const QChar*>(snap.text().data()), qsizetype(snap.text().size()));
  const QRegularExpression pattern = compile(query, regex);
  size_t count = 0;
  for (auto _ : state) count = TerminalSearch::findMatches(text, snap.lineStarts(), pattern).matches.size();
  state.counters["matches"] = double(count);
}
static void BM_MatchLiteralOnly(benchmark::State& state) { matchOnly(state, "TIMEOUT", false); }
BENCHMARK(BM_MatchLiteralOnly)->Unit(benchmark::kMillisecond);
static void BM_Match100kOnly(benchmark::State& state) { matchOnly(state, "id=", false); }
BENCHMARK(BM_Match100kOnly)->Unit(benchmark::kMillisecond);
// Line by line (what patterns with lookaround take), for comparison.
static void BM_MatchLineByLine(benchmark::State& state) { matchOnly(state, "(?<=\\s)timeout", true); }
BENCHMARK(BM_MatchLineByLine)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
