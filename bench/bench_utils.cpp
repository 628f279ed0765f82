// Value conversion and template filling sit on hot paths (every configuration read, every
// catalogue text). Run: build/bench/bench_utils
#include <benchmark/benchmark.h>

#include "util/utils.h"

using namespace pylon;

static void BM_ParseIntText(benchmark::State& state) {
  const Json value = " 0x1F ";
  for (auto _ : state) benchmark::DoNotOptimize(Utils::parseInt(value));
}
BENCHMARK(BM_ParseIntText);

static void BM_ReplaceVars(benchmark::State& state) {
  const QString text = QStringLiteral("Slot @n of @total copied to @name");
  const Json vars = {{"n", 3}, {"total", 4}, {"name", "clipboard"}};
  for (auto _ : state) benchmark::DoNotOptimize(Utils::replaceVars(text, vars));
}
BENCHMARK(BM_ReplaceVars);

BENCHMARK_MAIN();
