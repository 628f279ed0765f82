// What one configuration save costs (building the envelope, the atomic owner-only write with
// its flushes to disk), and how fast large files hash. Run: build/bench/bench_config
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "services/config_service.h"
#include "util/file_util.h"
#include "util/utils.h"

using namespace pylon;

namespace {
// Built on the first call and kept for the whole run, so every benchmark reuses one store holding
// the defaults plus a 50-entry ssh host list.
ConfigService& seededStore() {
  static ConfigService* store = [] {
    auto* s = new ConfigService(ConfigService::Options{[] { return QString(); }, std::chrono::minutes(10)});
    s->load();  // no file: the defaults only
    Json hosts = Json::array();
    // Entries host0.example to host49.example, all on port 22, give the envelope a sizeable
    // section to encode.
    for (int i = 0; i < 50; ++i) hosts.push_back(Json{{"host", "host" + std::to_string(i) + ".example"}, {"port", 22}});
    s->setSectionValue("hosts", "ssh", hosts);
    return s;
  }();
  return *store;
}
}  // namespace

static void BM_BuildAndEncodeEnvelope(benchmark::State& state) {
  ConfigService& store = seededStore();
  for (auto _ : state) benchmark::DoNotOptimize(Utils::toPrettyJson(store.buildEnvelope()));
}
BENCHMARK(BM_BuildAndEncodeEnvelope);

static void BM_AtomicSecureWrite(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("app.json");
  const QString text = Utils::toPrettyJson(seededStore().buildEnvelope());
  // Every iteration rewrites the same path, so from the second iteration on each write replaces an
  // existing file.
  for (auto _ : state) FileUtil::writeFile(path, text, true);
  // Counts the text's UTF-8 size, not its QString length in UTF-16 units.
  state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_AtomicSecureWrite)->Unit(benchmark::kMillisecond);

static void BM_Sha256File(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("big.bin");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  // A 1 MiB chunk is written range(0) times before timing starts, so Arg(64) gives a 64 MiB file.
  const QByteArray chunk(1 << 20, 'x');
  for (int i = 0; i < state.range(0); ++i) f.write(chunk);
  f.close();
  for (auto _ : state) benchmark::DoNotOptimize(FileUtil::computeSha256(path));
  // 64 × 1,048,576 = 67,108,864 bytes hashed per iteration.
  state.SetBytesProcessed(state.iterations() * state.range(0) * chunk.size());
}
BENCHMARK(BM_Sha256File)->Arg(64)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
