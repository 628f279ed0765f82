/*
 * Turns an update check, or a requested version, into a verified staged build, and later starts
 * the installer from it. run refuses copies managed by a package manager or installed in a shared
 * directory. It then resolves the artifact through UpdateService, checks that the install
 * directory is writable and calls stage. stage downloads the archive on a pool thread, checks its
 * SHA-256, extracts it and runs the extracted program with --version. launchInstaller saves the
 * pending version in ConfigService before starting that program detached. On a later start,
 * verifyPendingUpdate compares the saved version with the running one. launchRollback starts the
 * same helper from a backup directory.
 */
#include "services/self_update_service.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QThreadPool>
#include <QtConcurrent>

#include "config.h"
#include "services/config_service.h"
#include "services/update_installer.h"
#include "services/update_service.h"
#include "util/app_binary_util.h"
#include "util/app_process.h"
#include "util/archive_util.h"
#include "util/clock.h"
#include "services/http.h"
#include "util/file_util.h"
#include "util/logger.h"
#include "util/utils.h"

namespace pylon {
namespace {

// Shows the line and code to the user and returns an error that carries data but no cause.
Result failWith(const AppOutput& output, const QString& line, const QString& code, const Json& data = Json::object()) {
  output.showError(line, code);
  return Result::error(code, {.data = data});
}
// The transfer runs on a thread of its own with its own event loop, so a large download never
// takes time from the window's event loop (its chunks are read and written there, not here).
QCoro::Task<Result> downloadOnWorker(QString path, QString url, qint64 maxBytes) {
  // A single pool is shared by all calls. QCoro::waitFor runs an event loop on the pool thread
  // until the download task ends, and the future then resolves with its Result. The strings are
  // captured by value because the lambda runs on another thread.
  static QThreadPool pool;
  QFuture<Result> done = QtConcurrent::run(&pool, [path, url, maxBytes] {
    return QCoro::waitFor(Http::downloadToFile(path, url, maxBytes));
  });
  co_return co_await done;
}

// Built outside the coroutine: g++ 12 rejects some braced temporaries inside coroutine bodies.
std::vector<AppArg> versionArgs() { return {AppArg::option(QStringLiteral("--version"))}; }
}  // namespace

SelfUpdateService::SelfUpdateService(ConfigService& config, UpdateService& updates, Options options)
    : m_config(config), m_updates(updates), m_options(std::move(options)) {}

SelfUpdateService& SelfUpdateService::instance() {
  static SelfUpdateService service(ConfigService::instance(), UpdateService::instance());
  return service;
}

// When set, the installDir option replaces AppBinaryUtil::resolveInstallDir().
QString SelfUpdateService::installDir() const {
  return m_options.installDir ? m_options.installDir() : AppBinaryUtil::resolveInstallDir();
}

// The first line that starts with "pylon " wins. mid(6) skips that prefix, and a leading 'v' is
// dropped: "pylon v1.2.3" gives "1.2.3". Without such a line the result is empty, which never
// matches a non-empty promised version.
QString SelfUpdateService::parseVersionOutput(const QString& text) {
  for (const QString& line : text.split('\n')) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1String("pylon "))) continue;
    QString version = trimmed.mid(6).trimmed();
    if (version.startsWith('v')) version = version.mid(1);
    return version;
  }
  return {};
}

QCoro::Task<Result> SelfUpdateService::run(QString channel, InstallSource source, const AppOutput& output,
                                           QString targetVersion) {
  // No download happens for a managed copy: the user is shown the manager's own update command,
  // and it is returned as data.
  if (source.isManaged()) {
    const QString command = source.updateCommand();
    output.showInfo(Utils::replaceVars(QStringLiteral("updates are managed by @manager — run: @command"),
                                       Json{{"manager", source.managerName().toStdString()}, {"command", command.toStdString()}}));
    co_return Result::ok(QStringLiteral("app.selfupdate.managed"),
                         Json{{"manager", source.managerName().toStdString()}, {"command", command.toStdString()}});
  }
  // Only a release installation directory is ever replaced: never a shared directory such as
  // /usr/bin, nor a build tree.
  if (source.isShared()) {
    output.showInfo(QStringLiteral("this copy of pylon in %1 was not installed from a release archive — "
                                   "update it the way it was installed (package manager or build)")
                        .arg(source.installDir));
    // This is the same code as the managed case, but with an empty manager and command plus the
    // directory, which tells the two cases apart.
    co_return Result::ok(QStringLiteral("app.selfupdate.managed"),
                         Json{{"manager", ""}, {"command", ""}, {"dir", source.installDir.toStdString()}});
  }

  Result resolved;
  // An explicit version skips the update check and is never compared with the running version.
  if (!targetVersion.isEmpty()) {
    output.showProgress(QStringLiteral("preparing v%1 …").arg(targetVersion));
    resolved = co_await m_updates.resolveVersionArtifact(targetVersion);
    if (!resolved.success) {
      output.showError(QStringLiteral("could not resolve v") + targetVersion, resolved.code);
      co_return resolved;
    }
  } else {
    output.showProgress(QStringLiteral("checking for updates …"));
    resolved = co_await m_updates.checkNow(channel, Clock::now());
    if (!resolved.success) {
      output.showError(QStringLiteral("update check failed"), resolved.code);
      co_return resolved;
    }
    // Any successful check code other than update_available counts as up to date.
    if (resolved.code != QLatin1String("app.updater.update_available")) {
      output.showInfo(QStringLiteral("already up to date (v%1)").arg(AppConfig::version()));
      co_return Result::ok(QStringLiteral("app.selfupdate.up_to_date"));
    }
  }
  const QString version = resolved.value();
  const QString url = resolved.getText("url");
  if (url.isEmpty()) {
    co_return failWith(output, QStringLiteral("update failed"), QStringLiteral("app.selfupdate.no_download"),
                       Json{{"version", version.toStdString()}});
  }
  const QString dir = installDir();
  // Writability is checked before downloading, so no archive is fetched that could not be
  // installed.
  if (!FileUtil::isDirWritable(dir)) {
    co_return failWith(output, QStringLiteral("cannot install the update — no write access to ") + dir,
                       QStringLiteral("app.selfupdate.not_writable"), Json{{"dir", dir.toStdString()}});
  }
  // A size that is missing or not numeric becomes 0, and the download is then bound only by the
  // build's limit.
  co_return co_await stage(version, url, resolved.getText("sha256"), Utils::parseInt(resolved.get("size"), 0), output);
}

QCoro::Task<Result> SelfUpdateService::stage(QString version, QString url, QString sha256, qint64 size,
                                             const AppOutput& output) {
  QString scratch = FileUtil::resolveTmpDir();
  // When no temporary directory resolves, the current directory is used; mkpath ensures the
  // directory exists.
  if (scratch.isEmpty()) scratch = QDir::currentPath();
  QDir().mkpath(scratch);
  // The download's own name goes last so the archive keeps its ".zip" ending (the unpacker
  // goes by it); the scratch prefix and the time stamp still come first.
  const QString archive = scratch + '/' + FileUtil::buildTmpFileName(QStringLiteral("update")) + '_' +
                          Http::fileNameFromUrl(url);

  output.showProgress(QStringLiteral("downloading v%1 …").arg(version));
  // The promised size is passed as the byte cap, so a body larger than announced is refused as
  // too_large.
  const Result downloaded = co_await downloadOnWorker(archive, url, size);
  if (!downloaded.success) {
    output.showError(QStringLiteral("update download failed"), downloaded.code);
    co_return downloaded;
  }

  output.showProgress(QStringLiteral("verifying v%1 …").arg(version));
  const Result verified = co_await FileUtil::verifySha256Async(sha256, archive);
  if (!verified.success) {
    // A digest is mandatory; an archive that is not the promised file is removed at once.
    if (!QFile::remove(archive) && QFile::exists(archive)) {
      Logger::error(QStringLiteral("could not delete %1: removal failed").arg(archive));
    }
    output.showError(QStringLiteral("update failed"), verified.code);
    co_return verified;
  }

  output.showProgress(QStringLiteral("extracting v%1 …").arg(version));
  // The extraction directory sits next to the archive. The archive itself is kept and its path is
  // returned in the result.
  const QString extracted = archive + QStringLiteral("-extracted");
  const Result unpacked = co_await ArchiveUtil::extract(archive, extracted);
  if (!unpacked.success) {
    output.showError(QStringLiteral("update extract failed"), unpacked.code);
    co_return unpacked;
  }

  output.showProgress(QStringLiteral("verifying the staged build …"));
  const Result ran = co_await verifyStagedBuild(version, extracted, output);
  // verifyStagedBuild shows its own error through failWith, so this line only passes the Result
  // on.
  if (!ran.success) co_return ran;

  output.showSuccess(QStringLiteral("v%1 is ready in %2").arg(version, extracted));
  co_return Result::ok(QStringLiteral("app.selfupdate.staged"),
                       Json{{"version", version.toStdString()}, {"archive", archive.toStdString()}, {"dir", extracted.toStdString()}});
}

QCoro::Task<Result> SelfUpdateService::verifyStagedBuild(QString version, QString dir, const AppOutput& output) {
  const QString program = AppBinaryUtil::findExecutableFile(dir);
  if (program.isEmpty()) {
    co_return failWith(output, QStringLiteral("update failed"), QStringLiteral("app.selfupdate.staged_binary_missing"),
                       Json{{"dir", dir.toStdString()}});
  }
  // A timeout gets its own code, separate from the other failures to run the program.
  const Result ran = co_await AppProcess::run(versionArgs(), program, m_options.versionCheckTimeout);
  if (ran.code == QLatin1String("app.process.timed_out")) {
    co_return failWith(output, QStringLiteral("update failed"), QStringLiteral("app.selfupdate.version_check_timeout"),
                       Json{{"file", program.toStdString()}});
  }
  if (!ran.success) {
    co_return failWith(output, QStringLiteral("update failed"), QStringLiteral("app.selfupdate.version_check_failed"),
                       Json{{"file", program.toStdString()}, {"code", ran.code.toStdString()}});
  }
  const QString reported = parseVersionOutput(ran.getText("stdout"));
  // The comparison is an exact string match: "1.2.3" against "1.2.3-rc1" fails, and so does an
  // empty report.
  if (reported != version) {
    co_return failWith(output, QStringLiteral("update failed"), QStringLiteral("app.selfupdate.version_mismatch"),
                       Json{{"promised_version", version.toStdString()}, {"reported_version", reported.toStdString()}});
  }
  // Success here has an empty code; stage reads only the success flag.
  co_return Result::ok(QString(), Json{{"file", program.toStdString()}, {"version", version.toStdString()}});
}

QCoro::Task<void> SelfUpdateService::recordPendingVersion(QString version) {
  // The flush is awaited, so the record is on disk before the caller goes on.
  m_config.set(Settings::pendingVersion, toJson(version));
  co_await m_config.flush();
}

QCoro::Task<void> SelfUpdateService::clearPendingVersion() {
  // An empty string is what verifyPendingUpdate reads as nothing pending.
  m_config.set(Settings::pendingVersion, "");
  co_await m_config.flush();
}

QCoro::Task<Result> SelfUpdateService::launchInstaller(const AppOutput& output, QString stagedDir, QString version) {
  // On disk before the installer may end this process.
  co_await recordPendingVersion(version);
  // If the start fails, the record is cleared, so the next start does not report a failed apply
  // for an installer that never ran.
  const Result started = co_await launchApplyHelper(output, stagedDir);
  if (!started.success) {
    co_await clearPendingVersion();
    co_return started;
  }
  co_return Result::ok(QStringLiteral("app.selfupdate.installer_started"),
                       Json{{"target", started.get("target")}, {"version", version.toStdString()}});
}

QCoro::Task<Result> SelfUpdateService::launchApplyHelper(const AppOutput& output, QString dir) {
  const QString program = AppBinaryUtil::findExecutableFile(dir);
  if (program.isEmpty()) {
    co_return failWith(output, QStringLiteral("update failed"), QStringLiteral("app.selfupdate.staged_binary_missing"),
                       Json{{"dir", dir.toStdString()}});
  }
  const QString target = installDir();
  const qint64 keep = m_config.get(Settings::backupKeepCount);
  // A positive ownPid option replaces this process's own id in the installer's arguments.
  const qint64 pid = m_options.ownPid > 0 ? m_options.ownPid : QCoreApplication::applicationPid();
  const Result started = AppProcess::startDetached(UpdateInstaller::buildApplyUpdateArgs(keep, target, pid), program);
  if (!started.success) {
    Logger::error(QStringLiteral("could not start the installer: ") + started.code);
    co_return failWith(output, QStringLiteral("could not start the installer"), QStringLiteral("app.selfupdate.installer_failed"),
                       Json{{"code", started.code.toStdString()}});
  }
  co_return Result::ok(QStringLiteral("app.selfupdate.installer_started"), Json{{"target", target.toStdString()}});
}

QCoro::Task<Result> SelfUpdateService::verifyPendingUpdate() {
  const QString pending = m_config.get(Settings::pendingVersion);
  if (pending.isEmpty()) co_return Result::ok(QStringLiteral("app.selfupdate.none_pending"));
  // The record is cleared before comparing, so a given outcome is reported on one start only.
  co_await clearPendingVersion();
  // Example: a saved "1.4.0" with running "1.4.0" gives applied; with running "1.3.2" it gives
  // apply_failed, carrying both versions.
  if (pending == AppConfig::version()) {
    co_return Result::ok(QStringLiteral("app.selfupdate.applied"), Json{{"value", pending.toStdString()}});
  }
  co_return Result::error(QStringLiteral("app.selfupdate.apply_failed"),
                          {.data = Json{{"attempted_version", pending.toStdString()},
                                        {"running_version", AppConfig::version().toStdString()}}});
}

bool SelfUpdateService::hasRollbackBackup() const { return !UpdateInstaller::findBackups(installDir()).isEmpty(); }

QCoro::Task<Result> SelfUpdateService::launchRollback(const AppOutput& output) {
  const QString dir = installDir();
  const QStringList backups = UpdateInstaller::findBackups(dir);
  if (backups.isEmpty()) {
    output.showError(QStringLiteral("no previous version to restore"));
    co_return Result::error(QStringLiteral("app.selfupdate.no_backup"), {.data = Json{{"dir", dir.toStdString()}}});
  }
  // The first entry of findBackups is passed to the same helper that installs a staged build.
  co_return co_await launchApplyHelper(output, backups.first());
}

}  // namespace pylon
