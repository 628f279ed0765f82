/*
 * Builds the production set of callbacks for the SSH dialogs. Key listing, public-key reading and
 * generation forward to the key service singletons. The pickers open Qt's native dialogs, starting
 * in the SSH directory for files and the home directory for folders. Errors and successes go to
 * the notice helpers.
 */
#include "dlg/ssh_dialog_services.h"

#include <QFileDialog>

#include "dlg/error_messages.h"
#include "localization/app_localizations.h"
#include "services/ssh_key_service.h"
#include "ui/notices.h"
#include "util/file_util.h"

namespace pylon {

SshDialogServices SshDialogServices::standard() {
  SshDialogServices s;
  // None of these lambdas capture anything, so copies of the struct share no state and can outlive
  // the dialog that holds them.
  s.listKeys = []() -> QCoro::Task<QStringList> { co_return co_await SshKeyService::instance().listKeys(); };
  s.readPublicKey = [](QString path) -> QCoro::Task<Result> {
    co_return co_await SshKeyService::instance().readPublicKey(path);
  };
  s.generateKey = [](QString name, QString passphrase, QString directory, SshKeyType type) -> QCoro::Task<Result> {
    co_return co_await SshKeyGenService::instance().generate(name, passphrase, directory, type);
  };
  s.directoryFor = [](SshKeyLocation location) { return SshKeyGenService::directoryFor(location); };
  s.pickFile = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, AppLocalizations::translate(QStringLiteral("app.ssh.choose_key")),
                                        FileUtil::resolveSshDir());
  };
  s.pickDirectory = [](QWidget* parent) {
    return QFileDialog::getExistingDirectory(parent, AppLocalizations::translate(QStringLiteral("app.ssh.gen_location")),
                                             FileUtil::resolveHomeDir());
  };
  s.showError = [](const QString& text) { Utils::showErrorMessage(text); };
  s.showSuccess = [](const QString& text) { Utils::showSuccessMessage(text); };
  return s;
}

}  // namespace pylon
