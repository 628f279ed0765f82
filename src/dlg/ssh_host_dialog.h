#pragma once

#include <QStringList>
#include <optional>

#include "dlg/app_dialog.h"
#include "dlg/app_list_picker_dialog.h"
#include "dlg/ssh_dialog_services.h"
#include "models/ssh_host.h"

class QCheckBox;
class QMenu;
class QToolButton;

namespace pylon {

class AppTextField;

// Adds or edits a saved SSH host: name, host, user, port, identity file (with a menu of the
// keys on disk that can also generate a new key or browse for one), extra options and agent
// forwarding. Save answers the edited host once its endpoint passes the safety check; the
// caller stores it.
class SshHostDialog : public AppDialog {
  Q_OBJECT

 public:
  // Values of the key menu's two fixed items.
  static constexpr const char* kGenerate = "__generate__";
  static constexpr const char* kBrowse = "__browse__";

  SshHostDialog(const SshHost& host, SshDialogServices services, QWidget* parent = nullptr);

  using AppDialog::show;
  // The edited host, or none when dismissed.
  static QCoro::Task<std::optional<SshHost>> show(QWidget* context, SshHost host,
                                                  SshDialogServices services = SshDialogServices::standard());
  // The host a result of this dialog carries.
  static std::optional<SshHost> hostOf(const std::optional<Result>& result);

  QCoro::Task<> initialize() override;

  // The key menu as it stands now: one item per key (its base name, carrying its full path),
  // a divider when there were keys, then generate and browse. The caller owns the menu.
  QMenu* buildKeyMenu(QWidget* parent);
  // What choosing a value of the key menu does.
  QCoro::Task<void> chooseKey(QString value);
  // The host the fields describe; a port that is no number reads 22.
  SshHost editedHost() const;
  // Checks the fields and closes with the host, or shows why not and stays open.
  void save();

  const QStringList& keys() const { return m_keys; }
  AppTextField* field(const char* name) const;
  QCheckBox* forwardAgentBox() const { return m_forwardAgent; }
  QToolButton* keyMenuButton() const { return m_keyButton; }

 private:
  void openKeyMenu();

  SshHost m_host;
  SshDialogServices m_services;
  QStringList m_keys;
  AppTextField* m_name;
  AppTextField* m_hostField;
  AppTextField* m_user;
  AppTextField* m_port;
  AppTextField* m_identity;
  AppTextField* m_extra;
  QCheckBox* m_forwardAgent;
  QToolButton* m_keyButton;
};

// The port field as the SSH dialogs read it: a number (22 when the text is no number), or none
// when the number is no TCP port. 0 stands for ssh's own default, as in a stored host.
std::optional<int> parsePortField(const QString& text);

// A saved host as a row of the list picker: its label and, when that is a name, its endpoint;
// the value is the host's id.
PickerItem sshHostPickerItem(const SshHost& host);

}  // namespace pylon
