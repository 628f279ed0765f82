#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace pylon::test {

TempHome::TempHome() { m_dir.setAutoRemove(true); }

QProcessEnvironment TempHome::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& key : env.keys()) {
    if (key.startsWith(QLatin1String("PYLON_"))) env.remove(key);
  }
  env.insert(QStringLiteral("HOME"), path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

QString pylonBinary() { return QStringLiteral(PYLON_BINARY); }

RunOutput runPylon(const QStringList& args, const TempHome& home, const QString& workDir,
                   std::chrono::milliseconds timeout) {
  QProcess proc;
  proc.setProcessEnvironment(home.environment());
  proc.setWorkingDirectory(workDir.isEmpty() ? home.path() : workDir);
  proc.start(pylonBinary(), args);
  RunOutput r;
  if (!proc.waitForStarted()) return r;
  r.finished = proc.waitForFinished(int(timeout.count()));
  if (!r.finished) {
    proc.kill();
    proc.waitForFinished();
  }
  r.exitCode = proc.exitCode();
  r.out = QString::fromUtf8(proc.readAllStandardOutput());
  r.err = QString::fromUtf8(proc.readAllStandardError());
  return r;
}

QString writeTextFile(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
  return path;
}

QString readTextFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace pylon::test
