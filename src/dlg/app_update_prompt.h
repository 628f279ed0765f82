#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "models/install_source.h"
#include "models/update_models.h"
#include "util/result.h"

namespace pylon {

class SelfUpdateService;
class UpdateService;

// The updater's dialogs and the flows the user starts: the manual check, installing a listed
// version, restarting into a staged build and rolling back an update that did not take. Every
// flow stops quietly when its window has closed during a wait.
class AppUpdatePrompt {
 public:
  struct Hooks {
    // Ends the sessions gracefully, flushes the configuration and exits with code 0; called
    // only once an installer is running.
    std::function<void()> exitForUpdate;
    // How this copy was installed; default: InstallSource::detect().
    std::function<InstallSource()> detectSource;
  };

  AppUpdatePrompt(UpdateService& updates, SelfUpdateService& selfUpdate, Hooks hooks);

  UpdateService& updates() { return m_updates; }
  SelfUpdateService& selfUpdate() { return m_selfUpdate; }
  InstallSource detectSource() const;

  QCoro::Task<void> runManualCheck(QWidget* context);
  QCoro::Task<void> installVersion(QWidget* context, ReleaseVersion version);
  // Starts the installer and, once it runs, exits. False when it could not be started (the
  // error has been shown and the program keeps running).
  QCoro::Task<bool> applyStagedUpdate(StagedUpdate staged);
  // result: the "app.selfupdate.apply_failed" outcome of the start-up check.
  QCoro::Task<void> offerRollback(QWidget* context, Result result);

  QCoro::Task<void> showPrompt(QWidget* context, UpdateInfo info);
  QCoro::Task<void> showManagedPrompt(QWidget* context, InstallSource source, QString title);
  QCoro::Task<void> runInstallFlow(QWidget* context, QString targetVersion = {});

 private:
  UpdateService& m_updates;
  SelfUpdateService& m_selfUpdate;
  Hooks m_hooks;
};

}  // namespace pylon
