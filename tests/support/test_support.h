#pragma once

#include <QCoro/QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>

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
  // The environment for a child program: HOME here, no pylon variables inherited.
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

// Runs the built pylon program with a temporary HOME and collects what a user would see.
RunOutput runPylon(const QStringList& args, const TempHome& home, const QString& workDir = {},
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

QString pylonBinary();
QString writeTextFile(const QString& path, const QString& text);
QString readTextFile(const QString& path);

}  // namespace pylon::test
