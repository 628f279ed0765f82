/*
 * Runs external programs from typed AppArg lists. run and startDetached both pass verifyArgs
 * first, then build the real argv with toArgv and a log-safe text with describe. run also maps the
 * program name through resolveProgram and waits asynchronously under a deadline. It then turns the
 * outcome into a Result whose code tells a missing program, a time-out, a failing exit or success.
 * signalPid and isProcessAlive wrap kill for checks by pid.
 */
#include "util/app_process.h"

#include <QCoroProcess>
#include <QProcess>
#include <csignal>
#include <memory>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include "util/app_env.h"
#include "util/logger.h"

namespace pylon {

std::vector<AppArg> AppArg::options(const QStringList& texts) {
  std::vector<AppArg> out;
  out.reserve(size_t(texts.size()));
  for (const QString& t : texts) out.push_back(option(t));
  return out;
}

Result AppProcess::verifyArgs(const std::vector<AppArg>& args) {
  for (const AppArg& a : args) {
    // Only the value kind is checked; option, flagValue and secret may begin with "-", so a
    // negative number after a flag must be passed as flagValue.
    if (a.kind == AppArgKind::value && a.text.startsWith('-')) {
      return Result::error(QStringLiteral("app.process.unsafe_arg"),
                           {.data = Json{{"arg", a.text.toStdString()},
                                         {"reason", "a positional value may not begin with \"-\""}}});
    }
  }
  return Result::ok(QStringLiteral("app.process.ok"));
}

QString AppProcess::describe(const std::vector<AppArg>& args, const QString& program) {
  QStringList parts{program};
  // Masking happens only in this text; toArgv still passes the real secret. Option "-p" and secret
  // "pw" for program "tool" give "tool -p ***".
  for (const AppArg& a : args) parts << (a.kind == AppArgKind::secret ? QStringLiteral("***") : a.text);
  return parts.join(' ');
}

QStringList AppProcess::toArgv(const std::vector<AppArg>& args) {
  QStringList argv;
  for (const AppArg& a : args) argv << a.text;
  return argv;
}

QString AppProcess::resolveWindowsProgram(const QString& program) {
  // Built once on first call; names missing from the table are returned unchanged.
  static const QHash<QString, QString> tools = {
      {QStringLiteral("tar"), QStringLiteral("tar.exe")},
      {QStringLiteral("robocopy"), QStringLiteral("robocopy.exe")},
      {QStringLiteral("powershell"), QStringLiteral("WindowsPowerShell\\v1.0\\powershell.exe")},
      {QStringLiteral("where"), QStringLiteral("where.exe")},
  };
  auto it = tools.constFind(program);
  if (it == tools.constEnd()) return program;
  // SystemRoot is tried before windir, each with its override first. "powershell" with SystemRoot
  // "D:\Win" becomes "D:\Win\System32\WindowsPowerShell\v1.0\powershell.exe".
  QString root = AppEnv::get(QStringList{QStringLiteral("SystemRoot"), QStringLiteral("windir")});
  if (root.isEmpty()) root = QStringLiteral("C:\\Windows");
  return root + QStringLiteral("\\System32\\") + *it;
}

QString AppProcess::resolveProgram(const QString& program) {
#ifdef Q_OS_WIN
  return resolveWindowsProgram(program);
#else
  // Elsewhere the name is used as given, leaving the lookup to the system's search path.
  return program;
#endif
}

QCoro::Task<Result> AppProcess::run(std::vector<AppArg> args, QString program,
                                    std::chrono::milliseconds timeout, std::vector<int> okExitCodes) {
  if (Result check = verifyArgs(args); !check) {
    Logger::error(QStringLiteral("refused unsafe argument for ") + program);
    co_return check;
  }
  const QString description = describe(args, program);
  // Held by unique_ptr so the process object outlives the suspension at co_await and is destroyed
  // on every co_return path.
  auto proc = std::make_unique<QProcess>();
  proc->setProgram(resolveProgram(program));
  proc->setArguments(toArgv(args));
#ifndef Q_OS_WIN
  // Its own process group, so that a time-out ends whatever it started too (a test run of a
  // staged build could leave a child running otherwise).
  proc->setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
  proc->start();
  // On Unix the exec outcome is known at once (the child reports it through a pipe), so
  // this returns without waiting; a missing program must not cost a time-out.
  if (!proc->waitForStarted()) {
    const QString message = proc->errorString();
    Logger::error(QStringLiteral("cannot run %1: %2").arg(description, message));
    co_return Result::error(QStringLiteral("app.process.tool_missing"),
                            {.data = Json{{"program", program.toStdString()}, {"message", message.toStdString()}}});
  }
  const bool finished = co_await qCoro(proc.get()).waitForFinished(timeout);
  // Only a process still running after the wait counts as timed out; one that ended as the wait
  // gave up falls through to normal exit handling.
  if (!finished && proc->state() != QProcess::NotRunning) {
    // SIGKILL: a program that ignores its deadline gets no second chance, nor do its children.
#ifndef Q_OS_WIN
    ::kill(-pid_t(proc->processId()), SIGKILL);
#endif
    // This ends the direct child and is the only kill on Windows; the following wait blocks for up
    // to two seconds so the process has exited before the object is destroyed.
    proc->kill();
    proc->waitForFinished(2000);
    // The count is truncated: a 1500 ms time-out is reported as 1 s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    Logger::error(QStringLiteral("timed out after %1s: %2").arg(seconds).arg(description));
    co_return Result::error(QStringLiteral("app.process.timed_out"),
                            {.data = Json{{"program", program.toStdString()}, {"timeout_sec", seconds}}});
  }
  // Invalid UTF-8 becomes U+FFFD; decoding never fails.
  const QString out = QString::fromUtf8(proc->readAllStandardOutput());
  const QString err = QString::fromUtf8(proc->readAllStandardError());
  // A crash reports -1 instead of its exit code, so a list of accepted codes that contains -1
  // would accept crashes too.
  const int exitCode = proc->exitStatus() == QProcess::CrashExit ? -1 : proc->exitCode();
  // An empty okExitCodes list makes every finished run a failure.
  if (std::find(okExitCodes.begin(), okExitCodes.end(), exitCode) != okExitCodes.end()) {
    co_return Result::ok(QStringLiteral("app.process.ok"),
                         Json{{"stdout", out.toStdString()}, {"stderr", err.toStdString()}, {"exit_code", exitCode}});
  }
  Logger::error(QStringLiteral("failed (exit %1): %2").arg(exitCode).arg(description));
  // Both output streams go into the failure Result, so callers can show the program's own message.
  co_return Result::error(QStringLiteral("app.process.failed"),
                          {.data = Json{{"program", program.toStdString()},
                                        {"exit_code", exitCode},
                                        {"stdout", out.toStdString()},
                                        {"stderr", err.toStdString()}}});
}

QCoro::Task<Result> AppProcess::run(std::vector<AppArg> args, QString program, std::chrono::milliseconds timeout) {
  // std::vector<int>(1, 0) is a one-element list holding 0.
  return run(std::move(args), std::move(program), timeout, std::vector<int>(1, 0));
}

Result AppProcess::startDetached(const std::vector<AppArg>& args, const QString& program) {
  if (Result check = verifyArgs(args); !check) {
    Logger::error(QStringLiteral("refused unsafe argument for ") + program);
    return check;
  }
  QProcess proc;
  // Unlike run, the name is not passed through resolveProgram, and no process group or time-out
  // applies.
  proc.setProgram(program);
  proc.setArguments(toArgv(args));
  // Detached children must not keep our standard streams open: a caller that waits for our
  // output to end would otherwise wait for the child too.
  proc.setStandardInputFile(QProcess::nullDevice());
  proc.setStandardOutputFile(QProcess::nullDevice());
  proc.setStandardErrorFile(QProcess::nullDevice());
  qint64 pid = 0;
  // pid is filled only on success and stays 0 otherwise.
  if (!proc.startDetached(&pid)) {
    const QString message = proc.errorString();
    Logger::error(QStringLiteral("cannot launch %1: %2").arg(describe(args, program), message));
    return Result::error(QStringLiteral("app.process.start_failed"),
                         {.data = Json{{"program", program.toStdString()}, {"message", message.toStdString()}}});
  }
  return Result::ok(QStringLiteral("app.process.started"), Json{{"program", program.toStdString()}, {"pid", pid}});
}

bool AppProcess::signalPid(qint64 pid, int signal) {
  // A zero or negative pid would make kill address a process group or every process it may signal,
  // so such values are refused.
  if (pid <= 0) return false;
  return ::kill(pid_t(pid), signal) == 0;
}

// SIGCONT does not stop or end a running process, so success of kill only shows that the pid
// exists and may be signalled; a process of another user reports false.
bool AppProcess::isProcessAlive(qint64 pid) { return signalPid(pid, SIGCONT); }

}  // namespace pylon
