// End-to-end output throughput: `cat` of a large file through the pseudo-terminal, the
// session and the terminal engine, beside the raw pseudo-terminal read rate of this machine;
// and how late a 10 ms timer runs while sixteen sessions flood at once.
//   build/bench/bench_sessions [--benchmark_filter=...]
// PYLON_BENCH_MB sets the file size (default 100).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/pty.h"
#include "services/config_service.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "terminal/terminal.h"
#include "util/app_env.h"

using namespace pylon;

namespace {

// Megabytes are decimal: PYLON_BENCH_MB=5 gives 5,000,000 bytes, while unset, zero, negative or
// non-numeric values give 100,000,000.
qint64 benchBytes() { return qEnvironmentVariableIntValue("PYLON_BENCH_MB") > 0 ? qEnvironmentVariableIntValue("PYLON_BENCH_MB") * 1'000'000LL : 100'000'000LL; }

// Lines of 100 printable characters.
QString makeTextFile(const QTemporaryDir& dir, qint64 bytes) {
  const QString path = dir.filePath("text.txt");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  QByteArray line;
  // i % 90 wraps at i = 90, so the 99 characters run from '!' to 'z' and then repeat '!' to ')';
  // with the newline each line is 100 bytes.
  for (int i = 0; i < 99; ++i) line += char('!' + i % 90);
  line += '\n';
  QByteArray block;
  while (block.size() < 1 << 20) block += line;
  // Only whole blocks are written, so the file may run past bytes: 100,000,000 takes 96 blocks, or
  // 100,665,600 bytes, while the byte counters use benchBytes().
  for (qint64 written = 0; written < bytes; written += block.size()) f.write(block);
  return path;
}

// Blocks up to 50 ms per round for new events; there is no timeout, so it returns only once done()
// is true.
void waitFor(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void BM_RawPtyRead(benchmark::State& state) {
  QTemporaryDir dir;
  const QString file = makeTextFile(dir, benchBytes());
  for (auto _ : state) {
    Pty pty;
    qint64 received = 0;
    bool exited = false;
    // Sums every chunk the pty delivers; the MB counter reports this actual total.
    QObject::connect(&pty, &Pty::outputReceived, [&](const QByteArray& b) { received += b.size(); });
    QObject::connect(&pty, &Pty::exited, [&](int) { exited = true; });
    pty.start({.program = "cat", .args = {file}, .cols = 120, .rows = 40});
    waitFor([&] { return exited; });
    state.counters["MB"] = double(received) / 1e6;
  }
  state.SetBytesProcessed(state.iterations() * benchBytes());
}
// Real time is measured because the reading waits on cat in another process.
BENCHMARK(BM_RawPtyRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CatThroughSession(benchmark::State& state) {
  QTemporaryDir dir;
  const QString file = makeTextFile(dir, benchBytes());
  ConfigService config(ConfigService::Options{[&] { return dir.filePath("app.json"); }});
  SessionManager manager(config);
  for (auto _ : state) {
    SessionSpec spec;
    spec.execProgram = "cat";
    spec.execArgs = {file};
    TerminalSession* s = manager.createSession(spec);
    // Same 120x40 geometry as the raw pty run.
    s->emulator().resize(120, 40);
    waitFor([&] { return s->exited(); });
    state.counters["scrollback"] = double(s->emulator().scrollbackSize());
    // Closed each iteration so finished sessions do not pile up in the manager.
    manager.closeSession(s->id());
  }
  state.SetBytesProcessed(state.iterations() * benchBytes());
}
BENCHMARK(BM_CatThroughSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Sixteen sessions print 20 MB each at once; a 10 ms timer measures how late the loop runs.
void BM_SixteenFloodsTimerLateness(benchmark::State& state) {
  QTemporaryDir dir;
  const QString file = makeTextFile(dir, 20'000'000);
  ConfigService config(ConfigService::Options{[&] { return dir.filePath("app.json"); }});
  SessionManager manager(config);
  for (auto _ : state) {
    QList<TerminalSession*> sessions;
    for (int i = 0; i < 16; ++i) {
      SessionSpec spec;
      spec.execProgram = "cat";
      spec.execArgs = {file};
      sessions << manager.createSession(spec);
    }
    qint64 worstLateMs = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      // Lateness is the gap since the previous tick minus 10 ms: a tick 37 ms after the last is 27
      // ms late, while on-time ticks give zero or less and never raise the maximum above its
      // starting 0.
      worstLateMs = std::max(worstLateMs, sinceTick.elapsed() - 10);
      sinceTick.restart();
    });
    tick.start(10);
    // The timer keeps sampling until all sixteen cat processes have exited.
    waitFor([&] { return std::all_of(sessions.begin(), sessions.end(), [](auto* s) { return s->exited(); }); });
    state.counters["worst_timer_late_ms"] = double(worstLateMs);
    for (auto* s : sessions) manager.closeSession(s->id());
  }
  // 16 × 20,000,000 = 320,000,000 bytes per iteration.
  state.SetBytesProcessed(state.iterations() * 16 * 20'000'000LL);
}
BENCHMARK(BM_SixteenFloodsTimerLateness)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication is built, since it picks the platform plugin at construction; this
  // replaces any QT_QPA_PLATFORM value already set.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
