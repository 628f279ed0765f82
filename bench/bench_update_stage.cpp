// How smoothly the window keeps drawing while an update is staged in the background.
//
// The window's only pane runs `cat` of a large file in a loop (a shell-less program as its
// "login shell"), so the terminal view repaints as fast as it can. The release site, a
// separate python process on 127.0.0.1, serves a ~100 MB release. The bench measures the
// intervals between the view's paints and the lateness of a 16 ms timer on the event loop,
// first with no stage running, then from the start of the automatic check until the build
// is staged (download, digest, unpack, test run).
//
//   build/bench/bench_update_stage [release MB, default 100]
// Runs under the platform in QT_QPA_PLATFORM (offscreen when unset; DISPLAY=:NN
// QT_QPA_PLATFORM=xcb for a real X server).
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "dlg/app_update_prompt.h"
#include "models/cli_args.h"
#include "screens/home_screen.h"
#include "services/config_service.h"
#include "services/self_update_service.h"
#include "services/session_manager.h"
#include "services/update_service.h"
#include "services/workspace_service.h"
#include "util/app_env.h"
#include "widgets/terminal_pane.h"
#include "widgets/terminal_view.h"

using namespace pylon;

namespace {

struct Samples {
  std::vector<double> paintGapsMs, timerLateMs;
  void clear() {
    paintGapsMs.clear();
    timerLateMs.clear();
  }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void report(const char* phase, const Samples& s, double seconds) {
  std::printf(
      "%-22s %6.1f s  paints %6zu (%5.1f/s)  paint gap ms p50 %5.1f p95 %5.1f p99 %5.1f max %6.1f  "
      "timer late ms p50 %4.1f p99 %5.1f max %6.1f\n",
      phase, seconds, s.paintGapsMs.size(), double(s.paintGapsMs.size()) / seconds,
      percentile(s.paintGapsMs, 0.5), percentile(s.paintGapsMs, 0.95), percentile(s.paintGapsMs, 0.99),
      percentile(s.paintGapsMs, 1.0), percentile(s.timerLateMs, 0.5), percentile(s.timerLateMs, 0.99),
      percentile(s.timerLateMs, 1.0));
}

// Records the time between two paints of the watched widget.
class PaintProbe : public QObject {
 public:
  PaintProbe(Samples& samples, QWidget* watched) : m_samples(samples), m_watched(watched) { m_clock.start(); }
  bool eventFilter(QObject* receiver, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (event->type() == QEvent::Paint && widget &&
        (widget == m_watched || m_watched->isAncestorOf(widget))) {
      const qint64 now = m_clock.nsecsElapsed();
      if (m_last > 0) m_samples.paintGapsMs.push_back(double(now - m_last) / 1e6);
      m_last = now;
    }
    return false;
  }

 private:
  Samples& m_samples;
  QWidget* m_watched;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
};

void runFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int releaseMb = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
  QTemporaryDir dir;
  const QString root = dir.path();

  // The release: a program that reports 0.0.2, with a payload that does not compress.
  QDir().mkpath(root + "/site/api");
  QDir().mkpath(root + "/site/dl/0.0.2");
  const QString zip = root + "/site/dl/0.0.2/pylon-0.0.2-linux-x64.zip";
  QProcess::execute("python3", {"-c",
                                "import zipfile,os,sys\n"
                                "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_STORED)\n"
                                "i=zipfile.ZipInfo('pylon');i.external_attr=0o755<<16\n"
                                "z.writestr(i,'#!/bin/sh\\necho pylon 0.0.2\\n')\n"
                                "z.writestr('payload.bin',os.urandom(int(sys.argv[2])*1024*1024))\n"
                                "z.close()",
                                zip, QString::number(releaseMb)});
  QFile zipFile(zip);
  zipFile.open(QIODevice::ReadOnly);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&zipFile);
  QFile manifest(root + "/site/api/releases");
  manifest.open(QIODevice::WriteOnly);
  manifest.write(QStringLiteral(R"({"versions":{"0.0.2":{"channel":"stable","files":{"linux":[
      {"file":"pylon-0.0.2-linux-x64.zip","arch":"x64","sha256":"%1"}]}}}})")
                     .arg(QString::fromLatin1(hash.result().toHex()))
                     .toUtf8());
  manifest.close();
  QProcess site;
  site.setWorkingDirectory(root + "/site");
  site.start("python3", {"-m", "http.server", "0", "--bind", "127.0.0.1"});
  site.waitForReadyRead(10000);
  QString port;
  for (int i = 0; i < 100 && port.isEmpty(); ++i) {
    const QString line = QString::fromUtf8(site.readAllStandardOutput() + site.readAllStandardError());
    const int at = line.indexOf("port ");
    if (at >= 0)
      port = line.mid(at + 5).section(' ', 0, 0);
    else
      site.waitForReadyRead(100);
  }
  if (port.isEmpty()) {
    std::fprintf(stderr, "the release site did not start\n");
    return 1;
  }

  // A large text file and a "shell" that prints it forever.
  {
    QFile text(root + "/big.txt");
    text.open(QIODevice::WriteOnly);
    QByteArray line;
    for (int i = 0; i < 200000; ++i) {
      line = QByteArray::number(i) + " the quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJ\n";
      text.write(line);
    }
  }
  QFile shell(root + "/catloop.sh");
  shell.open(QIODevice::WriteOnly);
  shell.write(QStringLiteral("#!/bin/sh\nwhile :; do cat '%1/big.txt'; done\n").arg(root).toUtf8());
  shell.close();
  shell.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  AppEnv::setOverride("HOME", root);
  AppEnv::setOverride("SHELL", root + "/catloop.sh");
  AppEnv::setOverride("PYLON_APP_UPDATE_MANIFEST_URL", "http://127.0.0.1:" + port);
  ConfigService config{ConfigService::Options{[&] { return root + "/app.json"; }}};
  SessionManager sessions{config};
  WorkspaceService workspace{config, sessions};
  UpdateService updates{config, QString("linux"), QString("x64"), QString()};
  const QString installDir = root + "/apps/pylon";
  QDir().mkpath(installDir);
  SelfUpdateService selfUpdate{config, updates, {.installDir = [&] { return installDir; }}};

  HomeScreen screen(CliArgs::parse({"--work-dir", root}), config, sessions, workspace);
  screen.resize(1000, 700);
  screen.show();
  screen.start();
  screen.setUpdatePrompt(std::make_unique<AppUpdatePrompt>(
      updates, selfUpdate,
      AppUpdatePrompt::Hooks{.exitForUpdate = [] {},
                             .detectSource =
                                 [&] {
                                   return InstallSource{"standalone", "", installDir};
                                 }}));

  Samples samples;
  TerminalPane* pane = screen.paneFor(sessions.activeSessionId());
  if (!pane) {
    std::fprintf(stderr, "no pane\n");
    return 1;
  }
  // Every paint inside the pane (the view draws on its own widget or a child of it).
  PaintProbe probe(samples, pane);
  app.installEventFilter(&probe);
  QElapsedTimer tick;
  tick.start();
  QTimer beat;
  beat.setTimerType(Qt::PreciseTimer);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const double late = double(tick.nsecsElapsed()) / 1e6 - 16.0;
    samples.timerLateMs.push_back(std::max(0.0, late));
    tick.restart();
  });
  beat.start(16);

  runFor(1500);  // the loop gets going
  samples.clear();
  QElapsedTimer phase;
  phase.start();
  runFor(5000);
  report("cat, no stage", samples, double(phase.elapsed()) / 1000);

  samples.clear();
  phase.restart();
  screen.startUpdateFlows();
  while (!screen.stagedUpdate().isReady() && phase.elapsed() < 300000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!screen.availableUpdate() && phase.elapsed() > 20000) break;
  }
  const double stageSeconds = double(phase.elapsed()) / 1000;
  report(screen.stagedUpdate().isReady() ? "cat + stage" : "cat + stage (FAILED)", samples, stageSeconds);
  std::printf("release %d MB staged in %.1f s\n", releaseMb, stageSeconds);

  beat.stop();
  site.kill();
  site.waitForFinished(3000);
  QCoreApplication::processEvents();
  sessions.shutdownGracefully();
  runFor(500);
  return screen.stagedUpdate().isReady() ? 0 : 1;
}
