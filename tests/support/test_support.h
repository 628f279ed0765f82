#pragma once

#include <QCoro/QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

namespace pylon::test {

// Runs a coroutine to completion on a nested event loop.
template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// A temporary home directory that disappears with the test.
class TempHome {
 public:
  TempHome();
  QString path() const { return m_dir.path(); }
  QString file(const QString& relative) const { return m_dir.filePath(relative); }
  // The environment for a child program: HOME here, no pylon variables inherited, update
  // addresses that refuse at once.
  QProcessEnvironment environment() const;

 private:
  QTemporaryDir m_dir;
};

struct RunOutput {
  int exitCode = -1;
  QString out;
  QString err;
  bool finished = false;
};

struct RunOptions {
  QString workDir;                                  // default: the temporary home
  QList<QPair<QString, QString>> env;               // extra variables
  QString program;                                  // default: the built pylon
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

// Runs the built pylon program with a temporary HOME and collects what a user would see.
// The event loop keeps running meanwhile, so servers inside the test process can answer.
RunOutput runPylon(const QStringList& args, const TempHome& home, const RunOptions& options = {});
// Waits, with the event loop running, until the condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

QString pylonBinary();
QString writeTextFile(const QString& path, const QString& text);
QString readTextFile(const QString& path);

}  // namespace pylon::test
