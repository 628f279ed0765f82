// pylon's terminal engine alone: throughput of write() into a 120x40 screen with 10000 lines
// of scrollback, memory of a full scrollback, reflow and text extraction.
// Run: build/bench/bench_vt_engine
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

#include "terminal/terminal.h"
#include "workloads.h"

using namespace pylon;

namespace {

void runWrites(benchmark::State& state, const std::string& chunk) {
  vt::Terminal term(bench::kCols, bench::kRows, bench::kScrollback);
  term.write(chunk);  // reach the steady state: scrollback filling, rows recycled
  for (auto _ : state) term.write(chunk);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
}

}  // namespace

static void BM_PlainAscii(benchmark::State& state) { runWrites(state, bench::plainText()); }
BENCHMARK(BM_PlainAscii);

static void BM_SgrDense(benchmark::State& state) { runWrites(state, bench::sgrDense()); }
BENCHMARK(BM_SgrDense);

static void BM_Utf8WideCombining(benchmark::State& state) { runWrites(state, bench::utf8Mixed()); }
BENCHMARK(BM_Utf8WideCombining);

// Heap taken by a terminal whose 10000-line scrollback is full of 100-column lines.
static void BM_ScrollbackMemory(benchmark::State& state) {
  const std::string text = bench::hundredColumnLines(static_cast<int>(bench::kScrollback) + 100);
  for (auto _ : state) {
    size_t before = mallinfo2().uordblks;
    auto* term = new vt::Terminal(bench::kCols, bench::kRows, bench::kScrollback);
    term->write(text);
    size_t after = mallinfo2().uordblks;
    state.counters["MiB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
    state.counters["lines"] = static_cast<double>(term->scrollbackSize());
    delete term;
  }
}
BENCHMARK(BM_ScrollbackMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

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
