// The updater in the main window: the start-up report, the automatic check with its silent
// background stage, the manual check, "Restart to update", and the Help dialogs (About,
// Share, Feedback).
#include "dlg/app_about_dialog.h"
#include "dlg/app_feedback_dialog.h"
#include "dlg/app_share_dialog.h"
#include "dlg/app_update_prompt.h"
#include "localization/app_localizations.h"
#include "screens/home_screen.h"
#include "services/feedback_service.h"
#include "services/self_update_service.h"
#include "services/update_service.h"
#include "ui/notices.h"
#include "util/app_output.h"
#include "util/clock.h"
#include "util/logger.h"
#include "util/utils.h"

#include <QTimer>

namespace pylon {
namespace {
// Translates a key with the version filled in as "version".
QString versionText(const char* key, const QString& version) {
  return AppLocalizations::translate(QLatin1String(key), Json{{"version", version.toStdString()}});
}
}  // namespace

// Builds the prompt on first use from the shared update and self-update services. A prompt set
// earlier through setUpdatePrompt() is used as is.
AppUpdatePrompt& HomeScreen::updatePrompt() {
  if (!m_updatePrompt) {
    QPointer<HomeScreen> self(this);
    // Guarded by a QPointer, so an exit request after the window is gone does nothing.
    AppUpdatePrompt::Hooks hooks{.exitForUpdate = [self] {
      if (self) self->requestExit();  // its closed() exits the application with code 0
    }};
    m_updatePrompt =
        std::make_unique<AppUpdatePrompt>(UpdateService::instance(), SelfUpdateService::instance(), hooks);
  }
  return *m_updatePrompt;
}

void HomeScreen::setUpdatePrompt(std::unique_ptr<AppUpdatePrompt> prompt) {
  m_updatePrompt = std::move(prompt);
}

void HomeScreen::setStagedUpdate(const StagedUpdate& staged) {
  // Keeps the whole staged record for applying it, and its version on its own.
  m_staged = staged;
  m_stagedUpdate = staged.version;
}

// A delay of zero or less checks at once. Otherwise the timer uses this as its context, so the
// check is dropped if the window goes first.
void HomeScreen::startUpdateFlows(std::chrono::milliseconds checkDelay) {
  // Both run on their own; neither waits for the other.
  reportPendingUpdateOutcome();
  if (checkDelay.count() <= 0) {
    maybeAutoCheckUpdates();
    return;
  }
  QTimer::singleShot(checkDelay, this, [this] { maybeAutoCheckUpdates(); });
}

// Four cases: nothing pending ends silently; applied logs and shows the new version; a failed
// install logs the version it tried and offers a rollback; any other code does nothing.
QCoro::Task<void> HomeScreen::reportPendingUpdateOutcome() {
  QPointer<HomeScreen> self(this);
  AppUpdatePrompt& prompt = updatePrompt();
  const Result outcome = co_await prompt.selfUpdate().verifyPendingUpdate();
  if (!self || outcome.code == QLatin1String("app.selfupdate.none_pending")) co_return;
  if (outcome.code == QLatin1String("app.selfupdate.applied")) {
    Logger::info(QStringLiteral("Updated to v") + outcome.value());
    Utils::showSuccessMessage(versionText("app.update.applied", outcome.value()));
    co_return;
  }
  if (outcome.code == QLatin1String("app.selfupdate.apply_failed")) {
    Logger::warning(
        QStringLiteral("The update to v%1 did not install").arg(outcome.getText("attempted_version")));
    co_await prompt.offerRollback(self, outcome);
  }
}

QCoro::Task<void> HomeScreen::maybeAutoCheckUpdates() {
  QPointer<HomeScreen> self(this);
  UpdateService& updates = updatePrompt().updates();
  const QDateTime now = Clock::now();
  // When no check is due, the coroutine ends without asking the update service.
  if (!updates.isCheckDue(now)) co_return;
  // Checks on the channel currently set, using the same time that decided the check was due.
  const Result result = co_await updates.checkNow(updates.getChannel(), now);
  if (!self) co_return;
  co_await onBootUpdateCheckResult(result);
}

QCoro::Task<void> HomeScreen::onBootUpdateCheckResult(Result result) {
  // A failed automatic check and an up-to-date answer are silent.
  if (!result.success || result.code != QLatin1String("app.updater.update_available")) {
    if (!result.success) Logger::info(QStringLiteral("Automatic update check failed: ") + result.code);
    co_return;
  }
  // Kept so the snackbar can name the version later, even if staging fails.
  m_availableUpdate = UpdateInfo::fromResult(result);
  // A managed install only hears of the update; every other install stages it in the background.
  if (updatePrompt().detectSource().isManaged()) {
    showUpdateAvailableSnackbar();
    co_return;
  }
  co_await stageUpdateInBackground();
}

QCoro::Task<void> HomeScreen::stageUpdateInBackground() {
  // Refuses a second stage while one is running, and any stage once a build is ready.
  if (m_backgroundStageRunning || m_staged.isReady()) co_return;
  m_backgroundStageRunning = true;
  QPointer<HomeScreen> self(this);
  AppUpdatePrompt& prompt = updatePrompt();
  const Result result = co_await prompt.selfUpdate().run(prompt.updates().getChannel(), prompt.detectSource(),
                                                         SilentOutput::instance());
  if (!self) co_return;
  // Cleared only after the window is known to still exist.
  m_backgroundStageRunning = false;
  if (result.code == QLatin1String("app.selfupdate.staged")) {
    setStagedUpdate(StagedUpdate::fromStageResult(result));
    Logger::info(QStringLiteral("Update v%1 staged in the background; the menus offer Restart to update")
                     .arg(m_staged.version));
    // Rebuilt so the menus offer Restart to update.
    rebuild();
    announceUpdateReady();
    co_return;
  }
  Logger::info(QStringLiteral("Background update stage ended without a build: ") + result.code);
  // A stage that ends without a build falls back to telling the user an update exists.
  showUpdateAvailableSnackbar();
}

void HomeScreen::announceUpdateReady() {
  if (!m_staged.isReady()) return;
  Utils::showNotice(versionText("app.update.ready", m_staged.version));
}

void HomeScreen::showUpdateAvailableSnackbar() {
  if (!m_availableUpdate) return;
  Utils::showMessage(versionText("app.settings.update_available", m_availableUpdate->version));
}

QCoro::Task<void> HomeScreen::checkForUpdatesNow() { co_await updatePrompt().runManualCheck(this); }

QCoro::Task<void> HomeScreen::applyStagedUpdate() {
  if (!m_staged.isReady()) co_return;
  Logger::info(QStringLiteral("Restart to update v%1 chosen").arg(m_staged.version));
  co_await updatePrompt().applyStagedUpdate(m_staged);
}

QCoro::Task<void> HomeScreen::showAboutDialog() {
  QPointer<HomeScreen> self(this);
  // The dialog is told whether a build is ready; a successful answer applies that build, or runs a
  // manual check when none is staged.
  const Result picked = co_await AppAboutDialog::show(this, m_staged.isReady());
  if (!self || !picked.success) co_return;
  if (m_staged.isReady()) {
    co_await applyStagedUpdate();
  } else {
    co_await checkForUpdatesNow();
  }
}

QCoro::Task<void> HomeScreen::showShare() { co_await AppShareDialog::show(this); }

QCoro::Task<void> HomeScreen::showFeedback() {
  // Uses the injected feedback service when there is one, otherwise the shared instance.
  co_await AppFeedbackDialog::show(this, m_feedback ? *m_feedback : FeedbackService::instance());
}

}  // namespace pylon
