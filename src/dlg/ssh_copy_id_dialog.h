#pragma once

#include <QStringList>
#include <vector>

#include "dlg/app_dialog.h"
#include "dlg/ssh_dialog_services.h"
#include "models/session_spec.h"
#include "models/ssh_host.h"

class QComboBox;
class QLabel;

namespace pylon {

class AppTextField;
class SshService;

// Installs a public key on a host: a saved host or one typed in, and one of the keys on disk.
// Answers the session of a tab that runs ssh with the remote install command; the user types the
// password there.
class SshCopyIdDialog : public AppDialog {
  Q_OBJECT

 public:
  // The host list's value for a host typed into the dialog.
  static constexpr const char* kCustom = "__custom__";

  SshCopyIdDialog(SshService& ssh, SshDialogServices services, QWidget* parent = nullptr);

  using AppDialog::show;
  // The tab to open and the host it installs the key on.
  struct Outcome {
    SessionSpec spec;
    SshHost host;
  };
  static QCoro::Task<std::optional<Outcome>> show(QWidget* context, SshService& ssh,
                                                  SshDialogServices services = SshDialogServices::standard());
  static std::optional<Outcome> outcomeOf(const std::optional<Result>& result);

  QCoro::Task<> initialize() override;
  void rebuild() override;

  // The host the key goes to: the selected saved host, else the custom fields.
  SshHost targetHost() const;
  QCoro::Task<void> copy();

  bool busy() const { return m_busy; }
  QComboBox* hostBox() const { return m_hostBox; }
  QComboBox* keyBox() const { return m_keyBox; }
  AppTextField* field(const char* name) const;
  QPushButton* copyButton() const { return m_copy; }
  QLabel* noKeysText() const { return m_noKeys; }
  QWidget* progress() const { return m_progress; }

 private:
  void setBusy(bool busy);
  void showCustomFields();

  SshService& m_ssh;
  SshDialogServices m_services;
  std::vector<SshHost> m_hosts;
  QStringList m_keys;
  QComboBox* m_hostBox;
  QWidget* m_customFields;
  AppTextField* m_host;
  AppTextField* m_user;
  AppTextField* m_port;
  QComboBox* m_keyBox;
  QLabel* m_noKeys;
  QWidget* m_progress;
  QPushButton* m_copy;
  bool m_busy = false;
};

}  // namespace pylon
