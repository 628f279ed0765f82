#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>

#include "models/install_source.h"
#include "util/app_output.h"
#include "util/result.h"

namespace pylon {

class ConfigService;
class UpdateService;

// Takes a build from "a newer version exists" to a verified, unpacked copy whose installer is
// running: resolve, download into the scratch directory, check the SHA-256 digest, unpack,
// test-run it with --version, then start it as the installer.
struct SelfUpdateOptions {
  std::function<QString()> installDir;  // the installation to replace; default: this program's
  std::chrono::milliseconds versionCheckTimeout{20'000};
  qint64 ownPid = 0;                    // the process the installer waits for; 0: this one
};

class SelfUpdateService {
 public:
  using Options = SelfUpdateOptions;

  SelfUpdateService(ConfigService& config, UpdateService& updates, Options options = {});
  static SelfUpdateService& instance();

  QCoro::Task<Result> run(QString channel, InstallSource source, const AppOutput& output, QString targetVersion = {});
  QCoro::Task<Result> launchInstaller(const AppOutput& output, QString stagedDir, QString version);
  QCoro::Task<void> recordPendingVersion(QString version);
  QCoro::Task<void> clearPendingVersion();
  QCoro::Task<Result> verifyPendingUpdate();
  bool hasRollbackBackup() const;
  // Starts the newest backup's program as the installer; errors go to the output channel.
  QCoro::Task<Result> launchRollback(const AppOutput& output);

  static QString parseVersionOutput(const QString& text);

  QCoro::Task<Result> verifyStagedBuild(QString version, QString dir, const AppOutput& output);

 private:
  // size: the archive's size when the release names it (0 when not); a larger download is refused.
  QCoro::Task<Result> stage(QString version, QString url, QString sha256, qint64 size, const AppOutput& output);
  QCoro::Task<Result> launchApplyHelper(const AppOutput& output, QString dir);
  QString installDir() const;

  ConfigService& m_config;
  UpdateService& m_updates;
  Options m_options;
};

}  // namespace pylon
