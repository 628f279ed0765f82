// The same writes as bench_vt_engine through libvterm (a screen with a 10000-line scrollback
// kept by the callbacks, as a terminal using it would), for a side-by-side figure.
// Built only when pkg-config finds vterm. Run: build/bench/bench_vt_libvterm
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <vector>

extern "C" {
#include <vterm.h>
}

#include "workloads.h"

namespace {

struct Scrollback {
  std::deque<std::vector<VTermScreenCell>> lines;
};

int pushLine(int cols, const VTermScreenCell* cells, void* user) {
  auto* sb = static_cast<Scrollback*>(user);
  sb->lines.emplace_back(cells, cells + cols);
  if (sb->lines.size() > pylon::bench::kScrollback) sb->lines.pop_front();
  return 1;
}

void runWrites(benchmark::State& state, const std::string& chunk) {
  VTerm* vt = vterm_new(pylon::bench::kRows, pylon::bench::kCols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  Scrollback sb;
  VTermScreenCallbacks callbacks;
  std::memset(&callbacks, 0, sizeof callbacks);
  callbacks.sb_pushline = pushLine;
  vterm_screen_set_callbacks(screen, &callbacks, &sb);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, chunk.data(), chunk.size());
  for (auto _ : state) vterm_input_write(vt, chunk.data(), chunk.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
  vterm_free(vt);
}

}  // namespace

static void BM_PlainAscii(benchmark::State& state) { runWrites(state, pylon::bench::plainText()); }
BENCHMARK(BM_PlainAscii);
static void BM_SgrDense(benchmark::State& state) { runWrites(state, pylon::bench::sgrDense()); }
BENCHMARK(BM_SgrDense);
static void BM_Utf8WideCombining(benchmark::State& state) { runWrites(state, pylon::bench::utf8Mixed()); }
BENCHMARK(BM_Utf8WideCombining);

BENCHMARK_MAIN();
