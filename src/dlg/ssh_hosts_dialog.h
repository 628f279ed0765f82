#pragma once

#include "dlg/app_dialog.h"
#include "dlg/app_list_picker_dialog.h"
#include "dlg/ssh_dialog_services.h"
#include "models/ssh_host.h"

class QVBoxLayout;

namespace pylon {

class SshService;

// The saved SSH hosts, one row each (connect, edit, remove), and a row that adds one. Edits
// and removals are saved at once; connecting closes the list and answers the host's id.
class SshHostsDialog : public AppDialog {
  Q_OBJECT

 public:
  SshHostsDialog(SshService& ssh, SshDialogServices services, QWidget* parent = nullptr);

  using AppDialog::show;
  // The host to connect to, or none.
  static QCoro::Task<std::optional<SshHost>> show(QWidget* context, SshService& ssh,
                                                  SshDialogServices services = SshDialogServices::standard());

  void rebuild() override;
  QCoro::Task<void> editHost(SshHost host);
  void removeHost(const SshHost& host);

 private:
  SshService& m_ssh;
  SshDialogServices m_services;
  QWidget* m_rows;
  QVBoxLayout* m_rowsLayout;
};

// A saved host as a row of the list picker: its label and, when that is a name, its endpoint;
// the value is the host's id.
PickerItem sshHostPickerItem(const SshHost& host);

}  // namespace pylon
