// The main window's SSH commands: connecting a saved host, the picker of saved hosts, the
// key dialogs; the saved hosts themselves are edited in the settings page.
#include <QPointer>

#include "dlg/app_list_picker_dialog.h"
#include "dlg/error_messages.h"
#include "dlg/ssh_copy_id_dialog.h"
#include "dlg/ssh_host_dialog.h"
#include "dlg/ssh_key_gen_dialog.h"
#include "localization/app_localizations.h"
#include "screens/home_screen.h"
#include "screens/settings_screen.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "ui/notices.h"

namespace pylon {

namespace {

QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

}  // namespace

void HomeScreen::connectSshHost(const SshHost& host) {
  const Result safe = host.checkEndpointIsSafe();
  if (!safe) {
    Utils::showImportantError(tr_("app.ssh.host_invalid"), safe);
    return;
  }
  const QString id = m_model.newTab(m_ssh.connectSpec(host));
  if (TerminalSession* session = m_sessions.getSession(id)) session->setReconnectName(host.label());
  Utils::showSuccessMessage(
      AppLocalizations::translate(QStringLiteral("app.ssh.connecting"), Json{{"name", host.label().toStdString()}}));
}

QCoro::Task<void> HomeScreen::copyKeyToHost() {
  QPointer<HomeScreen> self(this);
  const std::optional<SshCopyIdDialog::Outcome> copy = co_await SshCopyIdDialog::show(this, m_ssh, m_sshServices);
  if (!self || !copy) co_return;
  const QString id = self->m_model.newTab(copy->spec);
  // The tab stays once ssh has ended, so its outcome (the remote confirmation line or ssh's
  // error) can be read; Enter runs it again, Escape closes it.
  if (TerminalSession* session = self->m_sessions.getSession(id)) session->setReconnectName(copy->host.label(), true);
  Utils::showSuccessMessage(tr_("app.ssh.copy_id_started"));
}

void HomeScreen::showSshHosts() { showSettingsAt(SettingsCategory::ssh); }

QCoro::Task<void> HomeScreen::showKeyGenDialog() {
  co_await SshKeyGenDialog::show(this, m_sshServices);
}

QCoro::Task<void> HomeScreen::showConnectPicker() {
  const std::vector<SshHost> hosts = m_ssh.getHosts();
  if (hosts.empty()) {
    showInfo(QStringLiteral("app.ssh.no_hosts"));
    co_return;
  }
  QPointer<HomeScreen> self(this);
  AppListPickerDialog::Options options;
  options.title = tr_("app.ssh.connect_title");
  options.alwaysShowFilter = true;  // typed at once, whatever the number of hosts
  for (const SshHost& host : hosts) options.items << sshHostPickerItem(host);
  const Result picked = co_await AppListPickerDialog::show(this, options);
  if (!self || !picked) co_return;
  // Read again: the host may have changed while the picker was open.
  for (const SshHost& host : self->m_ssh.getHosts()) {
    if (host.id == picked.value()) co_return self->connectSshHost(host);
  }
}

}  // namespace pylon
