#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace pylon {

// Process-wide log with three levels. Every line goes to the debug log at once; after
// initFileLog it is also appended, in batches and off the caller's path, to
// <logs>/yyyy/mm/dd/pylon.log for the local date of writing.
class Logger {
 public:
  enum class Level { info, warning, error };

  static void initFileLog(const QString& logsBaseDir);
  // The directory given to initFileLog ("" before it).
  static QString fileLogDir();
  static void info(const QString& message);
  static void warning(const QString& message);
  static void error(const QString& message, const QString& error = {}, const QString& stackTrace = {});

  // The debug log is standard error. Headless modes keep it quiet (their standard error is
  // the user's) unless PYLON_DEBUG is set; the window turns it on.
  static void setDebugEcho(bool on);

  // Observers see every formatted line (tests use this to check what was logged).
  using Listener = std::function<void(Level, const QString& line)>;
  static int addListener(Listener listener);
  static void removeListener(int id);

  // Appends whatever is still queued, synchronously. Called before the process exits.
  static void drain();

  static QString formatLine(Level level, const QString& message, const QString& error);
  static QString levelWord(Level level);
};

}  // namespace pylon
