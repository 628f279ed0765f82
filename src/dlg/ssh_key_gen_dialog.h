#pragma once

#include "dlg/app_dialog.h"
#include "dlg/ssh_dialog_services.h"

class QButtonGroup;
class QLabel;
class QProgressBar;

namespace pylon {

class AppTextField;

// Makes a new key pair with ssh-keygen: name, type, an optional passphrase typed twice, and
// where to write it (the application's keys directory, ~/.ssh or a folder the user picks).
// Answers the new private key's path. ssh-keygen runs without blocking the window; closing
// the dialog meanwhile drops the outcome.
class SshKeyGenDialog : public AppDialog {
  Q_OBJECT

 public:
  SshKeyGenDialog(SshDialogServices services, QWidget* parent = nullptr);

  using AppDialog::show;
  // The new private key path, or none.
  static QCoro::Task<std::optional<QString>> show(QWidget* context,
                                                  SshDialogServices services = SshDialogServices::standard());

  QCoro::Task<> initialize() override;

  // Checks the fields in order and generates; ignored while busy.
  QCoro::Task<void> generate();
  // Picking a location; custom without a directory asks for one first.
  void chooseLocation(SshKeyLocation location);

  bool busy() const { return m_busy; }
  SshKeyLocation location() const { return m_location; }
  SshKeyType keyType() const { return m_type; }
  QString customDirectory() const { return m_customDir; }
  // The directory of the chosen location ("" when it has none yet).
  QString locationDirectory() const;
  QString locationText() const;
  AppTextField* nameField() const { return m_name; }
  AppTextField* passphraseField() const { return m_passphrase; }
  AppTextField* confirmField() const { return m_confirm; }
  QPushButton* generateButton() const { return m_generate; }
  QWidget* progressRow() const { return m_progressRow; }

 private:
  void setBusy(bool busy);
  void showLocation();
  QString errorTextFor(const QString& code) const;

  SshDialogServices m_services;
  AppTextField* m_name;
  AppTextField* m_passphrase;
  AppTextField* m_confirm;
  QButtonGroup* m_typeGroup;
  QButtonGroup* m_locationGroup;
  QLabel* m_locationLine;
  QWidget* m_progressRow;
  QPushButton* m_generate;
  SshKeyType m_type = SshKeyType::ed25519;
  SshKeyLocation m_location = SshKeyLocation::pylon;
  QString m_keysDir;
  QString m_sshDir;
  QString m_customDir;
  bool m_busy = false;
};

}  // namespace pylon
