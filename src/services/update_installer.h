#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <vector>

#include "models/update_models.h"
#include "util/app_process.h"
#include "util/result.h"

namespace pylon {

// The installer: a staged build started with --apply-update replaces the installation with
// its own directory, keeping the old one beside it as a dated backup.
// How long the installer waits for the old program to exit, and how often it looks.
struct InstallerTiming {
  std::chrono::milliseconds exitWait{30'000};
  std::chrono::milliseconds poll{250};
};

class UpdateInstaller {
 public:
  using Timing = InstallerTiming;
  explicit UpdateInstaller(QString osKey = {}, Timing timing = {});
  static UpdateInstaller& instance();

  QCoro::Task<Result> applyUpdate(ApplyUpdateSpec spec);
  QCoro::Task<bool> waitForExit(qint64 pid);
  QCoro::Task<Result> swapDirs(QString staged, QString target);
  QCoro::Task<Result> pruneOldBackups(qint64 keep, QString target);
  QCoro::Task<Result> relaunch(QString programPath);

  static std::vector<AppArg> buildApplyUpdateArgs(qint64 keepBackups, const QString& targetDir, qint64 pid);
  static QString backupNamePrefix(const QString& target);
  static QString buildBackupDirName(const QString& target);
  // Backups of the installation, newest first.
  static QStringList findBackups(const QString& target);

 private:
  QString m_osKey;
  Timing m_timing;
};

}  // namespace pylon
