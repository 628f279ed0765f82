/*
 * Provides what tests need to run the built program as a user would. TempHome owns an auto-removed
 * directory and builds the child environment around it; runPylon starts the program with that
 * environment plus any extra variables and waits through waitUntil. waitUntil keeps the event loop
 * turning while it polls, so servers living in the test process still answer the child.
 * writeTextFile and readTextFile are small file helpers that create parent directories and swallow
 * failures.
 */
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace pylon::test {

TempHome::TempHome() { m_dir.setAutoRemove(true); }

QProcessEnvironment TempHome::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // keys() returns a copy, so removing entries inside the loop does not disturb the iteration.
  for (const QString& key : env.keys()) {
    if (key.startsWith(QLatin1String("PYLON_"))) env.remove(key);
  }
  env.insert(QStringLiteral("HOME"), path());
  // The offscreen platform lets a child start its window without a display.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // A window checks for updates when it starts: never against the real servers from a test
  // (a refused local port answers at once). Tests of the updater set their own addresses.
  env.insert(QStringLiteral("PYLON_APP_UPDATE_MANIFEST_URL"), QStringLiteral("http://127.0.0.1:1"));
  env.insert(QStringLiteral("PYLON_APP_UPDATE_API_URL"), QStringLiteral("http://127.0.0.1:1"));
  return env;
}

QString pylonBinary() { return QStringLiteral(PYLON_BINARY); }

// The extra variables go in after the home environment, so a test can override HOME or the update
// addresses.
RunOutput runPylon(const QStringList& args, const TempHome& home, const RunOptions& options) {
  QProcess proc;
  QProcessEnvironment env = home.environment();
  for (const auto& [name, value] : options.env) env.insert(name, value);
  proc.setProcessEnvironment(env);
  proc.setWorkingDirectory(options.workDir.isEmpty() ? home.path() : options.workDir);
  proc.start(options.program.isEmpty() ? pylonBinary() : options.program, args);
  RunOutput r;
  // A program that fails to start gives the defaults: exitCode -1, finished false, no output.
  if (!proc.waitForStarted()) return r;
  r.finished = waitUntil([&] { return proc.state() == QProcess::NotRunning; }, options.timeout);
  // On timeout the child is killed and its output is still collected, so the test can report what
  // it printed before hanging.
  if (!r.finished) {
    proc.kill();
    proc.waitForFinished();
  }
  r.exitCode = proc.exitCode();
  r.out = QString::fromUtf8(proc.readAllStandardOutput());
  r.err = QString::fromUtf8(proc.readAllStandardError());
  return r;
}

// The condition is tested before any wait, so one that already holds returns true at once; each
// round pumps events for up to 20 ms and sleeps 5 ms.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!condition()) {
    if (elapsed.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Parent directories are made first; the path is returned even when the file cannot be opened, so
// a call can be passed straight on as an argument.
QString writeTextFile(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
  return path;
}

QString readTextFile(const QString& path) {
  QFile f(path);
  // An unreadable or missing file reads as an empty string.
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace pylon::test
