// Painting the terminal view: a full repaint of a 120x40 screen of coloured text into an
// offscreen image. Run: QT_QPA_PLATFORM=offscreen build/bench/bench_terminal_view
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "engine/workloads.h"
#include "widgets/terminal_view.h"

using namespace pylon;

static void repaint(benchmark::State& state, const std::string& content) {
  vt::Terminal term(bench::kCols, bench::kRows, bench::kScrollback);
  vt::ViewController controller(term);
  TerminalView view(term, &controller);
  const QSizeF cell = view.cellSize();
  view.setPadding(QMargins());
  term.resize(bench::kCols, bench::kRows);  // the hidden view never resizes it again
  const QSize size(static_cast<int>(bench::kCols * cell.width()), static_cast<int>(bench::kRows * cell.height()));
  term.write(content);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    view.paintContent(painter, image.rect());
  }
  state.counters["cols"] = term.cols();
  state.counters["rows"] = term.rows();
}

// Text dense with colour changes (256-colour, 24-bit, bold) in every few cells.
static void BM_FullRepaintColoured(benchmark::State& state) { repaint(state, bench::sgrDense()); }
BENCHMARK(BM_FullRepaintColoured)->Unit(benchmark::kMillisecond);

// Plain text in the default colours.
static void BM_FullRepaintPlain(benchmark::State& state) { repaint(state, bench::plainText()); }
BENCHMARK(BM_FullRepaintPlain)->Unit(benchmark::kMillisecond);

// Wide CJK characters, combining marks, Cyrillic and emoji: glyphs from fallback fonts.
static void BM_FullRepaintMixedScripts(benchmark::State& state) { repaint(state, bench::utf8Mixed()); }
BENCHMARK(BM_FullRepaintMixedScripts)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
