#include "util/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>
#include <cstdio>
#include <map>

#include "util/clock.h"

namespace pylon {
namespace {

struct LoggerState {
  QString logsBaseDir;
  QStringList pendingLines;
  bool flushing = false;
  QString cachedDay;
  QString cachedDayDir;
  bool debugEcho = qEnvironmentVariableIsSet("PYLON_DEBUG");
  std::map<int, Logger::Listener> listeners;
  int nextListenerId = 1;
  QMutex appendMutex;  // one append at a time, also against drain()
};

LoggerState& state() {
  static LoggerState s;
  return s;
}

void debugLog(Logger::Level level, const QString& text) {
  if (!state().debugEcho) return;
  const QByteArray bytes = (Logger::levelWord(level) + ' ' + text + '\n').toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// The directory of today's log file, made on first use each day; empty when it cannot be made.
QString dayDir() {
  auto& s = state();
  const QDateTime now = Clock::now().toLocalTime();
  const QString day = now.toString(QStringLiteral("yyyy-MM-dd"));
  if (day == s.cachedDay && !s.cachedDayDir.isEmpty()) return s.cachedDayDir;
  const QString dir = s.logsBaseDir + now.toString(QStringLiteral("/yyyy/MM/dd"));
  if (!QDir().mkpath(dir)) {
    debugLog(Logger::Level::error, QStringLiteral("log day dir failed (%1): cannot create directory").arg(dir));
    return {};
  }
  s.cachedDay = day;
  s.cachedDayDir = dir;
  return dir;
}

QString appendLines(const QString& file, const QStringList& lines) {
  QMutexLocker lock(&state().appendMutex);
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return f.errorString();
  const QByteArray bytes = (lines.join('\n') + '\n').toUtf8();
  if (f.write(bytes) != bytes.size() || !f.flush()) return f.errorString();
  return {};
}

// Takes the queued lines batch by batch; the append itself runs on a worker thread so the
// event loop never waits on the disk. One flush at a time keeps the batches in order.
void flushPending() {
  auto& s = state();
  if (s.pendingLines.isEmpty()) {
    s.flushing = false;
    return;
  }
  const QStringList batch = std::exchange(s.pendingLines, {});
  const QString dir = dayDir();
  if (dir.isEmpty()) {
    s.flushing = false;
    return;
  }
  const QString file = dir + QStringLiteral("/pylon.log");
  auto future = QtConcurrent::run([file, batch] { return appendLines(file, batch); });
  auto* watcher = new QFutureWatcher<QString>();
  QObject::connect(watcher, &QFutureWatcher<QString>::finished, [watcher] {
    const QString err = watcher->result();
    watcher->deleteLater();
    if (!err.isEmpty()) {
      debugLog(Logger::Level::error, QStringLiteral("file log write failed: ") + err);
      state().flushing = false;
      return;
    }
    flushPending();
  });
  watcher->setFuture(future);
}

void log(Logger::Level level, const QString& message, const QString& error, const QString& stackTrace) {
  // Workers (archive extraction, hashing) may log: their lines join the queue on the event loop.
  if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(app, [=] { log(level, message, error, stackTrace); }, Qt::QueuedConnection);
    return;
  }
  auto& s = state();
  const QString line = Logger::formatLine(level, message, error);
  debugLog(level, stackTrace.isEmpty() ? line : line + '\n' + stackTrace);
  for (const auto& [id, listener] : s.listeners) listener(level, line);
  if (s.logsBaseDir.isEmpty()) return;
  s.pendingLines.append(line);
  if (s.flushing) return;
  if (!QCoreApplication::instance()) return;  // queued until an event loop exists (or drain)
  s.flushing = true;
  QTimer::singleShot(0, QCoreApplication::instance(), &flushPending);
}

}  // namespace

void Logger::initFileLog(const QString& logsBaseDir) {
  auto& s = state();
  s.logsBaseDir = logsBaseDir;
  // The cached day directory belongs to the previous base directory.
  s.cachedDay.clear();
  s.cachedDayDir.clear();
}
QString Logger::fileLogDir() { return state().logsBaseDir; }
void Logger::info(const QString& message) { log(Level::info, message, {}, {}); }
void Logger::warning(const QString& message) { log(Level::warning, message, {}, {}); }
void Logger::error(const QString& message, const QString& error, const QString& stackTrace) {
  log(Level::error, message, error, stackTrace);
}
void Logger::setDebugEcho(bool on) { state().debugEcho = on; }

int Logger::addListener(Listener listener) {
  const int id = state().nextListenerId++;
  state().listeners[id] = std::move(listener);
  return id;
}
void Logger::removeListener(int id) { state().listeners.erase(id); }

void Logger::drain() {
  auto& s = state();
  if (s.logsBaseDir.isEmpty()) return;
  QThreadPool::globalInstance()->waitForDone(2000);  // let an append in flight land first
  if (s.pendingLines.isEmpty()) return;
  const QStringList batch = std::exchange(s.pendingLines, {});
  const QString dir = dayDir();
  if (!dir.isEmpty()) appendLines(dir + QStringLiteral("/pylon.log"), batch);
}

QString Logger::levelWord(Level level) {
  switch (level) {
    case Level::info: return QStringLiteral("INFO");
    case Level::warning: return QStringLiteral("WARN");
    case Level::error: return QStringLiteral("ERROR");
  }
  return {};
}

QString Logger::formatLine(Level level, const QString& message, const QString& error) {
  QString line = QLatin1Char('[') + Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                 QStringLiteral("] ") + levelWord(level) + QLatin1Char(' ') + message;
  if (!error.isEmpty()) line += QStringLiteral(" | ") + error;
  return line;
}

}  // namespace pylon
