/*
 * Runs the updater's user-facing flows as coroutines over UpdateService and SelfUpdateService. A
 * manual check leads to showPrompt(), and showPrompt() or installVersion() lead to
 * runInstallFlow(). That flow stages a build, asks to restart, and then applyStagedUpdate()
 * launches the installer and calls the exit hook. offerRollback() handles an update that failed to
 * apply. Copies installed by a package manager are sent to showManagedPrompt() instead, which only
 * offers to copy the manager's update command. Each flow watches its window through a QPointer and
 * returns after any await once that window is gone.
 */
#include "dlg/app_update_prompt.h"

#include "config.h"
#include "dlg/app_confirm_dialog.h"
#include "dlg/error_messages.h"
#include "dlg/ui_output.h"
#include "localization/app_localizations.h"
#include "services/self_update_service.h"
#include "services/update_service.h"
#include "ui/clipboard_util.h"
#include "ui/notices.h"
#include "util/clock.h"
#include "util/utils.h"

namespace pylon {
namespace {

const QString kUpdateIcon = QStringLiteral("update|cloud-download");
const QString kRestartIcon = QStringLiteral("restart|reload");
const QString kRestoreIcon = QStringLiteral("restore|backup-restore");
const QString kCopyIcon = QStringLiteral("content-copy");

// Looks up a translation for a key given as a Latin-1 literal.
QString tr_(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

// Translates a key, then replaces its variables with the entries of the values object.
QString fill(const char* key, const Json& values) { return Utils::replaceVars(tr_(key), values); }

// Every version message gets both the offered version and the running one.
Json versionVars(const QString& version) {
  return Json{{"version", version.toStdString()}, {"current", AppConfig::version().toStdString()}};
}

}  // namespace

AppUpdatePrompt::AppUpdatePrompt(UpdateService& updates, SelfUpdateService& selfUpdate, Hooks hooks)
    : m_updates(updates), m_selfUpdate(selfUpdate), m_hooks(std::move(hooks)) {}

InstallSource AppUpdatePrompt::detectSource() const {
  // A set hook takes the place of the real detection.
  return m_hooks.detectSource ? m_hooks.detectSource() : InstallSource::detect();
}

QCoro::Task<void> AppUpdatePrompt::runManualCheck(QWidget* context) {
  // The guard goes null when the window is destroyed during one of the awaits below.
  QPointer<QWidget> window(context);
  // The "checking" message stays up for the whole network check and is closed as soon as the
  // result arrives.
  Utils::showMessage(tr_("app.update.checking"));
  const Result result = co_await m_updates.checkNow(m_updates.getChannel(), Clock::now());
  Utils::closeSnackbar();
  // With the window gone, even a failure is not reported.
  if (!window) co_return;
  if (!result.success) {
    Utils::showImportantError(tr_("app.settings.update_check_failed"), result);
    co_return;
  }
  // Any other successful code means no newer build, and that is reported as up to date.
  if (result.code == QLatin1String("app.updater.update_available")) {
    co_await showPrompt(window, UpdateInfo::fromResult(result));
    co_return;
  }
  Utils::showNoticeOfKind(NoticeKind::info, tr_("app.update.up_to_date"));
}

QCoro::Task<void> AppUpdatePrompt::showPrompt(QWidget* context, UpdateInfo info) {
  QPointer<QWidget> window(context);
  const QString title = fill("app.update.prompt_title", versionVars(info.version));
  const InstallSource source = detectSource();
  // Managed installs never reach the confirm-and-install dialog below.
  if (source.isManaged()) {
    co_await showManagedPrompt(window, source, title);
    co_return;
  }
  QString body = tr_("app.update.prompt_body");
  // Release notes are appended only when they contain more than blanks, after an empty line.
  if (!info.notes.trimmed().isEmpty()) body += QStringLiteral("\n\n") + info.notes;
  // A named local: g++ 12 destroys braced temporaries of a co_await expression twice.
  const AppConfirmDialog::Options confirmedDialog{.title = title,
                                                  .message = body,
                                                  .confirmLabel = tr_("app.update.apply"),
                                                  .confirmIcon = kUpdateIcon,
                                                  .dismissLabel = tr_("app.update.later"),
                                                  .linkLabel = tr_("app.update.whats_new"),
                                                  .linkUrl = info.releaseUrl};
  const bool confirmed = co_await AppConfirmDialog::show(window, confirmedDialog);
  // Declining, or a window closed while the dialog was open, ends the flow before anything is
  // installed.
  if (!confirmed || !window) co_return;
  co_await runInstallFlow(window);
}

QCoro::Task<void> AppUpdatePrompt::showManagedPrompt(QWidget* context, InstallSource source, QString title) {
  QPointer<QWidget> window(context);
  // The command is shown in the body and is also what Confirm copies.
  const QString command = source.updateCommand();
  const QString body =
      fill("app.update.managed_body", Json{{"manager", source.managerName().toStdString()}}) +
      QStringLiteral("\n\n") + command;
  // A named local: g++ 12 destroys braced temporaries of a co_await expression twice.
  const AppConfirmDialog::Options confirmedDialog{.title = title,
                                                  .message = body,
                                                  .confirmLabel = tr_("app.update.copy_command"),
                                                  .confirmIcon = kCopyIcon,
                                                  .dismissLabel = tr_("app.common.close")};
  const bool confirmed = co_await AppConfirmDialog::show(window, confirmedDialog);
  if (!confirmed || !window) co_return;
  // The program never runs the package manager itself: the user does, with the copied command.
  if (ClipboardUtil::copyText(command)) {
    Utils::showToast(tr_("app.common.copied_to_clipboard"));
  } else {
    Utils::showErrorMessage(tr_("app.terminal.nothing_to_copy"));
  }
}

QCoro::Task<void> AppUpdatePrompt::installVersion(QWidget* context, ReleaseVersion version) {
  QPointer<QWidget> window(context);
  const Json vars = versionVars(version.version);
  const InstallSource source = detectSource();
  if (source.isManaged()) {
    co_await showManagedPrompt(window, source, fill("app.update.install_version_title", vars));
    co_return;
  }
  // The result of this version comparison picks the title and body keys; both pairs get the same
  // variables.
  const bool downgrade = UpdateService::isNewerVersion(version.version, AppConfig::version());
  // A named local: g++ 12 destroys braced temporaries of a co_await expression twice.
  const AppConfirmDialog::Options confirmedDialog{
      .title = fill(downgrade ? "app.update.downgrade_title" : "app.update.install_version_title", vars),
      .message = fill(downgrade ? "app.update.downgrade_body" : "app.update.install_version_body", vars),
      .confirmLabel = tr_("app.update.apply"),
      .confirmIcon = kUpdateIcon,
      .dismissLabel = tr_("app.update.later")};
  const bool confirmed = co_await AppConfirmDialog::show(window, confirmedDialog);
  if (!confirmed || !window) co_return;
  // The chosen version goes to the installer; runInstallFlow() without one leaves targetVersion
  // empty.
  co_await runInstallFlow(window, version.version);
}

QCoro::Task<void> AppUpdatePrompt::runInstallFlow(QWidget* context, QString targetVersion) {
  QPointer<QWidget> window(context);
  const Result result =
      co_await m_selfUpdate.run(m_updates.getChannel(), detectSource(), UiOutput::instance(), targetVersion);
  // Managed copies, up-to-date answers and failures have been reported through the output.
  if (result.code != QLatin1String("app.selfupdate.staged") || !window) co_return;
  const StagedUpdate staged = StagedUpdate::fromStageResult(result);
  // A staged result that is not ready ends the flow without asking to restart.
  if (!staged.isReady()) co_return;
  // A named local: g++ 12 destroys braced temporaries of a co_await expression twice.
  const AppConfirmDialog::Options restartDialog{.title = tr_("app.update.restart_title"),
                                                .message = tr_("app.update.restart_body"),
                                                .confirmLabel = tr_("app.update.restart_now"),
                                                .confirmIcon = kRestartIcon,
                                                .dismissLabel = tr_("app.update.later")};
  const bool restart = co_await AppConfirmDialog::show(window, restartDialog);
  if (!restart || !window) co_return;
  // Whether the installer started is not looked at here.
  co_await applyStagedUpdate(staged);
}

QCoro::Task<bool> AppUpdatePrompt::applyStagedUpdate(StagedUpdate staged) {
  // Nothing is launched for a build that is not ready, and the answer is false.
  if (!staged.isReady()) co_return false;
  const auto exitForUpdate = m_hooks.exitForUpdate;  // this prompt may close with its window meanwhile
  const Result started =
      co_await m_selfUpdate.launchInstaller(UiOutput::instance(), staged.dir, staged.version);
  // A failed launch skips the exit hook, so the program keeps running.
  if (!started.success) co_return false;
  // The installer is waiting for this process to end before it swaps the installation.
  if (exitForUpdate) exitForUpdate();
  co_return true;
}

QCoro::Task<void> AppUpdatePrompt::offerRollback(QWidget* context, Result result) {
  QPointer<QWidget> window(context);
  // Both versions come from the failed result and are filled into the translated message.
  const QString message =
      fill("app.update.apply_failed", Json{{"attempted_version", result.get("attempted_version")},
                                           {"running_version", result.get("running_version")}});
  // With no backup to restore, the failure is only reported and no rollback is offered.
  if (!m_selfUpdate.hasRollbackBackup()) {
    Utils::showImportantError(message, result);
    co_return;
  }
  // A named local: g++ 12 destroys braced temporaries of a co_await expression twice.
  const AppConfirmDialog::Options confirmedDialog{.title = tr_("app.update.rollback_title"),
                                                  .message = message,
                                                  .confirmLabel = tr_("app.update.rollback_now"),
                                                  .confirmIcon = kRestoreIcon,
                                                  .dismissLabel = tr_("app.update.later")};
  const bool confirmed = co_await AppConfirmDialog::show(window, confirmedDialog);
  if (!confirmed || !window) co_return;
  // The hook is copied before the await, as in applyStagedUpdate(), so it can still be called
  // after this prompt is gone.
  const auto exitForUpdate = m_hooks.exitForUpdate;
  const Result started = co_await m_selfUpdate.launchRollback(UiOutput::instance());
  // A failed launch is reported, and the program keeps running.
  if (!started.success) {
    Utils::showImportantError(tr_("app.update.rollback_failed"), started);
    co_return;
  }
  // Called only after the rollback has started.
  if (exitForUpdate) exitForUpdate();
}

}  // namespace pylon
