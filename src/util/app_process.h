#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <vector>

#include "util/result.h"

namespace pylon {

enum class AppArgKind {
  option,     // a flag or fixed word chosen by the program
  value,      // a positional value from the user or from data; must not begin with "-"
  flagValue,  // the value right after an option (a file after -f, a port)
  secret,     // never logged: shown as "***"
};

struct AppArg {
  QString text;
  AppArgKind kind = AppArgKind::value;

  static AppArg option(const QString& t) { return {t, AppArgKind::option}; }
  static AppArg value(const QString& t) { return {t, AppArgKind::value}; }
  static AppArg flagValue(const QString& t) { return {t, AppArgKind::flagValue}; }
  static AppArg secret(const QString& t) { return {t, AppArgKind::secret}; }
  static std::vector<AppArg> options(const QStringList& texts);

  bool operator==(const AppArg&) const = default;
};

// A program and its typed arguments; an empty program means no command on this system.
struct AppCommand {
  QString program;
  std::vector<AppArg> args;
};

// Runs external programs from typed arguments: refuses a positional value that could be
// read as an option, masks secrets in every log line, enforces a time-out.
class AppProcess {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{30'000};

  static QCoro::Task<Result> run(std::vector<AppArg> args, QString program,
                                 std::chrono::milliseconds timeout, std::vector<int> okExitCodes);
  // Exit code 0 is success. (An overload, not a braced default argument: g++ 12 miscompiles
  // those when the call stands inside a co_await expression.)
  static QCoro::Task<Result> run(std::vector<AppArg> args, QString program,
                                 std::chrono::milliseconds timeout = kDefaultTimeout);
  // Starts a process that outlives this one; no output is collected.
  static Result startDetached(const std::vector<AppArg>& args, const QString& program);

  static bool signalPid(qint64 pid, int signal);
  static bool isProcessAlive(qint64 pid);

  static Result verifyArgs(const std::vector<AppArg>& args);
  static QString describe(const std::vector<AppArg>& args, const QString& program);
  static QStringList toArgv(const std::vector<AppArg>& args);
  static QString resolveProgram(const QString& program);
  // The Windows rule of resolveProgram, for any system (tested everywhere).
  static QString resolveWindowsProgram(const QString& program);
};

}  // namespace pylon
