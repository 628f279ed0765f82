/*
 * Replaces an installation directory with a staged build. applyUpdate refuses unless both
 * directories exist and pass the release-install check, and waits for a given process to exit when
 * one is named. swapDirs then moves the installation aside to a timestamped backup in the same
 * parent and renames or copies the staged tree into its place, moving the backup back when the
 * copy fails. Only after a successful swap does pruneOldBackups delete all but the newest backups.
 * buildApplyUpdateArgs forms the command line for this mode, and relaunch starts a program
 * detached.
 */
#include "services/update_installer.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

#include "config.h"
#include "util/app_binary_util.h"
#include "util/app_output.h"
#include "util/clock.h"
#include "util/file_util.h"
#include "util/logger.h"
#include "util/utils.h"

namespace pylon {
namespace {
const AppOutput& out() { return CliOutput::instance(); }

// Suspends only this coroutine, so the event loop keeps running while waitForExit polls. The timer
// lives in the coroutine frame, so it outlasts the wait.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(duration);
  co_await timer;
}

// Shows the line with its code to the user and returns the same code as an error carrying `data`,
// so each refusal in applyUpdate informs the user and the caller in one step.
Result refuse(const QString& line, const QString& code, const Json& data) {
  out().showError(line, code);
  return Result::error(code, {.data = data});
}
}  // namespace

UpdateInstaller::UpdateInstaller(QString osKey, Timing timing)
    : m_osKey(osKey.isEmpty() ? AppConfig::resolveOsKey() : std::move(osKey)), m_timing(timing) {}

UpdateInstaller& UpdateInstaller::instance() {
  static UpdateInstaller installer;
  return installer;
}

// Each option is followed by its value, in fixed order. For example, keepBackups 3, targetDir D
// and pid 42 give --apply-update --target-dir D --wait-pid 42 --keep-backups 3.
std::vector<AppArg> UpdateInstaller::buildApplyUpdateArgs(qint64 keepBackups, const QString& targetDir, qint64 pid) {
  return {AppArg::option(QStringLiteral("--apply-update")), AppArg::option(QStringLiteral("--target-dir")),
          AppArg::flagValue(targetDir),                     AppArg::option(QStringLiteral("--wait-pid")),
          AppArg::flagValue(QString::number(pid)),          AppArg::option(QStringLiteral("--keep-backups")),
          AppArg::flagValue(QString::number(keepBackups))};
}

// A target whose base name is pylon gives zzz_pylon.old.; findBackups matches entries of the
// parent directory on exactly this prefix.
QString UpdateInstaller::backupNamePrefix(const QString& target) {
  return QStringLiteral("zzz_") + FileUtil::baseName(target) + QStringLiteral(".old.");
}

// The microsecond suffix keeps backups of the same target distinct, and later backups carry larger
// numbers.
QString UpdateInstaller::buildBackupDirName(const QString& target) {
  return FileUtil::getParentDir(target) + '/' + backupNamePrefix(target) + QString::number(Clock::nowMicros());
}

QStringList UpdateInstaller::findBackups(const QString& target) {
  QStringList backups;
  for (const QString& entry : FileUtil::listEntriesWithPrefix(FileUtil::getParentDir(target), backupNamePrefix(target))) {
    const QFileInfo info(entry);
    if (info.isDir() && !info.isSymLink()) backups << entry;
  }
  // Sorts in descending text order. Since every entry shares the prefix, this orders them by
  // timestamp, newest first, as long as the suffixes have the same number of digits.
  std::sort(backups.begin(), backups.end(), std::greater<>());
  return backups;
}

QCoro::Task<bool> UpdateInstaller::waitForExit(qint64 pid) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < m_timing.exitWait.count()) {
    if (!AppProcess::isProcessAlive(pid)) co_return true;
    co_await sleepFor(m_timing.poll);
  }
  // Polling every poll interval runs until exitWait has passed. This last look after the deadline
  // means a process that exits during the final sleep still counts as exited.
  co_return !AppProcess::isProcessAlive(pid);
}

QCoro::Task<Result> UpdateInstaller::swapDirs(QString staged, QString target) {
  const QString backup = buildBackupDirName(target);
  if (!QDir().rename(target, backup)) {
    const QString error = QStringLiteral("cannot rename %1 to %2").arg(target, backup);
    Logger::error(QStringLiteral("could not move the old install aside: ") + error);
    co_return Result::error(QStringLiteral("app.installer.swap_failed"),
                            {.data = Json{{"step", "backup"}, {"dir", target.toStdString()}, {"error", error.toStdString()}}});
  }
  bool renamed = false;
  // On windows no rename is tried and the copy below always runs. Elsewhere, a failed rename falls
  // back to the copy.
  if (m_osKey != QLatin1String("windows")) {
    renamed = QDir().rename(staged, target);
    if (!renamed) {
      Logger::error(QStringLiteral("rename failed, falling back to a copy: cannot rename %1 to %2").arg(staged, target));
    }
  }
  if (!renamed) {
    const Result copied = co_await FileUtil::copyDirTree(staged, target);
    if (copied.success) {
      // A staged tree left behind is only logged, because the install itself has succeeded.
      if (FileUtil::deleteEntries({staged}) == 0) Logger::error(QStringLiteral("staged copy left after copy install: ") + staged);
    } else {
      Logger::error(QStringLiteral("install failed, rolling back"));
      // A half-made copy may stand where the installation was: clear it before moving back.
      if (QFileInfo::exists(target)) FileUtil::deleteEntries({target});
      // Moves the old installation back. If this fails, the error data names the backup, which
      // still holds the old installation.
      if (!QDir().rename(backup, target)) {
        const QString error = QStringLiteral("cannot rename %1 to %2").arg(backup, target);
        Logger::error(QStringLiteral("ROLLBACK FAILED: ") + error);
        co_return Result::error(QStringLiteral("app.installer.swap_failed"),
                                {.data = Json{{"step", "rollback"}, {"backup", backup.toStdString()}, {"error", error.toStdString()}}});
      }
      // Returns an error even though the old installation is back in place, because the update was
      // not applied.
      co_return Result::error(QStringLiteral("app.installer.rolled_back"), {.data = Json{{"dir", target.toStdString()}}});
    }
  }
  co_return Result::ok(QStringLiteral("app.installer.installed"),
                       Json{{"dir", target.toStdString()}, {"backup", backup.toStdString()}});
}

QCoro::Task<Result> UpdateInstaller::pruneOldBackups(qint64 keep, QString target) {
  // A negative count is taken as zero, which removes every backup.
  keep = std::max<qint64>(keep, 0);
  const QStringList backups = findBackups(target);
  if (backups.size() <= keep) {
    co_return Result::ok(QStringLiteral("app.installer.pruned"), Json{{"removed", 0}, {"kept", backups.size()}});
  }
  // Backups are newest first, so mid(keep) is the oldest ones: keep 3 with 5 backups removes the
  // last two. With 2 backups, the branch above removes nothing and kept reports 2.
  const int removed = FileUtil::deleteEntries(backups.mid(keep));
  co_return Result::ok(QStringLiteral("app.installer.pruned"), Json{{"removed", removed}, {"kept", keep}});
}

QCoro::Task<Result> UpdateInstaller::applyUpdate(ApplyUpdateSpec spec) {
  if (!QFileInfo(spec.stagedDir).isDir()) {
    co_return refuse(QStringLiteral("staged build missing"), QStringLiteral("app.installer.missing_staged"),
                     Json{{"dir", spec.stagedDir.toStdString()}});
  }
  if (!QFileInfo(spec.targetDir).isDir()) {
    co_return refuse(QStringLiteral("install not found"), QStringLiteral("app.installer.missing_target"),
                     Json{{"dir", spec.targetDir.toStdString()}});
  }
  // Whole directories are moved: only ones that are pylon installations, never a shared
  // directory such as /usr/bin or a build tree.
  for (const QString& dir : {spec.stagedDir, spec.targetDir}) {
    if (!AppBinaryUtil::isReleaseInstall(dir)) {
      co_return refuse(QStringLiteral("%1 is not a pylon installation directory; nothing was changed").arg(dir),
                       QStringLiteral("app.installer.not_an_install"), Json{{"dir", dir.toStdString()}});
    }
  }
  if (spec.waitPid > 0) {
    out().showProgress(QStringLiteral("waiting for pylon to exit …"));
    if (!co_await waitForExit(spec.waitPid)) {
      co_return refuse(QStringLiteral("pylon is still running"), QStringLiteral("app.installer.still_running"),
                       Json{{"pid", spec.waitPid}});
    }
  }
  out().showProgress(QStringLiteral("installing the update …"));
  const Result swapped = co_await swapDirs(spec.stagedDir, spec.targetDir);
  if (!swapped.success) {
    out().showError(QStringLiteral("could not install the update"), swapped.code);
    co_return swapped;
  }
  // Pruning never fails the update; only its removed count is shown.
  const Result pruned = co_await pruneOldBackups(spec.keepBackups, spec.targetDir);
  const qint64 removed = Utils::parseInt(pruned.get("removed"));
  if (removed != 0) out().showInfo(QStringLiteral("removed %1 old install(s)").arg(removed));
  out().showProgress(QStringLiteral("update installed"));
  // Returns the swap's result, which carries dir and backup, rather than the prune result.
  co_return swapped;
}

QCoro::Task<Result> UpdateInstaller::relaunch(QString programPath) {
  const Result started = AppProcess::startDetached({}, programPath);
  if (!started.success) {
    Logger::error(QStringLiteral("could not relaunch ") + programPath);
    co_return Result::error(QStringLiteral("app.installer.relaunch_failed"),
                            {.data = Json{{"file", programPath.toStdString()}, {"code", started.code.toStdString()}}});
  }
  co_return Result::ok(QStringLiteral("app.installer.relaunched"));
}

}  // namespace pylon
