// pylon's terminal engine alone: throughput of write() into a 120x40 screen at several
// scrollback sizes, memory of a filled scrollback, reflow and text extraction.
// Run: build/bench/bench_vt_engine
//      build/bench/bench_vt_engine --benchmark_filter=Memory   (memory figures on their own,
//      so the process's resident size is not inflated by earlier benchmarks)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "terminal/terminal.h"
#include "workloads.h"

using namespace pylon;

namespace {

void runWrites(benchmark::State& state, const std::string& chunk) {
  const auto scrollback = static_cast<size_t>(state.range(0));
  vt::Terminal term(bench::kCols, bench::kRows, scrollback);
  // Reach the steady state first: the scrollback full, its oldest lines making room.
  while (term.scrollbackSize() < scrollback) term.write(chunk);
  term.write(chunk);
  for (auto _ : state) term.write(chunk);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
}

// Resident set size of this process in bytes.
size_t residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

constexpr double kMiB = 1024.0 * 1024.0;

// Memory of a terminal after `text` went through it: heap taken (malloc's count), and the
// resident size of the process before and after.
void measureMemory(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    malloc_trim(0);
    const size_t rssBefore = residentBytes();
    const size_t heapBefore = mallinfo2().uordblks;
    auto* term = new vt::Terminal(bench::kCols, bench::kRows, 50000);
    term->write(text);
    const size_t heapAfter = mallinfo2().uordblks;
    const size_t rssAfter = residentBytes();
    state.counters["heap_MiB"] = static_cast<double>(heapAfter - heapBefore) / kMiB;
    state.counters["rss_before_MiB"] = static_cast<double>(rssBefore) / kMiB;
    state.counters["rss_after_MiB"] = static_cast<double>(rssAfter) / kMiB;
    state.counters["lines"] = static_cast<double>(term->scrollbackSize());
    state.counters["scrollback_MiB"] = static_cast<double>(term->scrollbackBytes()) / kMiB;
    delete term;
  }
}

}  // namespace

// Throughput at 1,000, 10,000 and 50,000 lines of scrollback.
#define SCROLLBACK_SIZES ->Arg(1000)->Arg(10000)->Arg(50000)

static void BM_PlainAscii(benchmark::State& state) { runWrites(state, bench::plainText()); }
BENCHMARK(BM_PlainAscii) SCROLLBACK_SIZES;

static void BM_SgrDense(benchmark::State& state) { runWrites(state, bench::sgrDense()); }
BENCHMARK(BM_SgrDense) SCROLLBACK_SIZES;

static void BM_Utf8WideCombining(benchmark::State& state) { runWrites(state, bench::utf8Mixed()); }
BENCHMARK(BM_Utf8WideCombining) SCROLLBACK_SIZES;

// 20,000 lines of 100 columns in a 50,000-line scrollback.
static void BM_ScrollbackMemoryPlain(benchmark::State& state) {
  measureMemory(state, bench::hundredColumnLines(20000 + bench::kRows));
}
BENCHMARK(BM_ScrollbackMemoryPlain)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_ScrollbackMemoryColoured(benchmark::State& state) {
  measureMemory(state, bench::lightlyColouredLines(20000 + bench::kRows));
}
BENCHMARK(BM_ScrollbackMemoryColoured)->Iterations(1)->Unit(benchmark::kMillisecond);

// One width change of a terminal whose scrollback is full of 100-column lines: narrowing to 80
// columns rewraps every line into two rows.
static void BM_ReflowFullScrollback(benchmark::State& state) {
  const std::string text = bench::hundredColumnLines(static_cast<int>(bench::kScrollback) + 100);
  for (auto _ : state) {
    state.PauseTiming();
    auto term = std::make_unique<vt::Terminal>(bench::kCols, bench::kRows, bench::kScrollback);
    term->write(text);
    state.ResumeTiming();
    term->resize(80, bench::kRows);
    state.PauseTiming();
    term.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReflowFullScrollback)->Unit(benchmark::kMillisecond);

static void BM_BufferText(benchmark::State& state) {
  vt::Terminal term(bench::kCols, bench::kRows, bench::kScrollback);
  term.write(bench::hundredColumnLines(static_cast<int>(bench::kScrollback) + 100));
  for (auto _ : state) benchmark::DoNotOptimize(term.bufferText());
}
BENCHMARK(BM_BufferText)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
