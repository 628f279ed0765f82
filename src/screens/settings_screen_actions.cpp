// What the settings page does beyond writing a key: the release versions list, the SSH options
// and saved hosts, and the configuration's export and import.
#include <QPointer>

#include "dlg/app_rename_dialog.h"
#include "dlg/app_update_prompt.h"
#include "dlg/ssh_host_dialog.h"
#include "localization/app_localizations.h"
#include "screens/settings_screen.h"
#include "services/config_service.h"
#include "services/config_sync.h"
#include "services/ssh_service.h"
#include "services/update_service.h"
#include "ui/notices.h"
#include "util/utils.h"

namespace pylon {

namespace {

// Both helpers look up a localized string by key; the second also passes the given text as the
// "name" variable, as in the host saved and removed messages.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
QString tr_(const char* key, const QString& name) {
  return AppLocalizations::translate(QLatin1String(key), Json{{"name", name.toStdString()}});
}

// Reads the fetched "versions" value into ReleaseVersion entries, keeping their order: a non-array
// gives an empty list, entries that are not objects are skipped, and entries whose version is
// empty are dropped. For example, [{"version":"1.2"}, 5, {"channel":"beta"}] yields one entry, for
// "1.2".
std::vector<ReleaseVersion> versionsOf(const Json& list) {
  std::vector<ReleaseVersion> versions;
  if (!list.is_array()) return versions;
  for (const Json& entry : list) {
    if (!entry.is_object()) continue;
    ReleaseVersion v;
    v.version = Utils::parseStr(entry.value("version", Json()));
    v.channel = Utils::parseStr(entry.value("channel", Json()));
    v.releasedAt = Utils::parseStr(entry.value("released_at", Json()));
    v.installable = Utils::parseBool(entry.value("installable", Json()));
    if (!v.version.isEmpty()) versions.push_back(v);
  }
  return versions;
}

}  // namespace

// ---- Release versions -------------------------------------------------------------------------

QCoro::Task<void> SettingsScreen::loadVersions() {
  // A click while a load is running starts no second fetch, and without an update prompt nothing
  // happens.
  if (m_loadingVersions || !m_ctx.updatePrompt) co_return;
  // The page can be destroyed while the fetch is awaited (the window closes it), so every step
  // after an await first checks this guard.
  QPointer<SettingsScreen> self(this);
  m_loadingVersions = true;
  m_versionsError.clear();
  // Redraws before awaiting so the head row shows the busy bar in place of the load button.
  rebuild();
  const Result listed = co_await m_ctx.updatePrompt().updates().fetchVersions();
  if (!self) co_return;
  m_loadingVersions = false;
  // On failure the list is emptied so that only the error row shows; m_versionsLoaded keeps its
  // earlier value, so the button's label does not change.
  if (!listed.success) {
    m_versions.clear();
    m_versionsError = tr_("app.settings.versions_failed");
  } else {
    m_versions = versionsOf(listed.get("versions"));
    m_versionsError.clear();
    m_versionsLoaded = true;
  }
  rebuild();
}

// ---- SSH options ------------------------------------------------------------------------------

QCoro::Task<void> SettingsScreen::editKeepAliveInterval() {
  QPointer<SettingsScreen> self(this);
  AppRenameDialog::Options options;
  options.title = tr_("app.ssh.keep_alive_interval");
  options.hint = tr_("app.ssh.keep_alive_interval_hint");
  options.initialValue = QString::number(m_ctx.config->get(Settings::sshKeepAliveInterval));
  // Ends without a change when the page is gone or the dialog returns no answer.
  const Result answer = co_await AppRenameDialog::show(this, options);
  if (!self || !answer) co_return;
  // Whole seconds only: "30s", "abc", 0 and negative numbers are refused.
  bool number = false;
  // Leading and trailing spaces are allowed: " 45 " is stored as 45.
  const qint64 seconds = answer.value().trimmed().toLongLong(&number);
  if (!number || seconds <= 0) {
    m_ctx.sshDialogs.showError(tr_("app.ssh.keep_alive_interval_invalid"));
    co_return;
  }
  // Redraws so the row's button shows the new number of seconds.
  m_ctx.config->set(Settings::sshKeepAliveInterval, seconds);
  rebuild();
  notifyChanged();
}

QCoro::Task<void> SettingsScreen::editDefaultArgs() {
  QPointer<SettingsScreen> self(this);
  AppRenameDialog::Options options;
  options.title = tr_("app.ssh.default_args");
  options.hint = tr_("app.ssh.default_args_hint");
  options.initialValue = m_ctx.config->get(Settings::sshDefaultArgs);
  const Result answer = co_await AppRenameDialog::show(this, options);
  if (!self || !answer) co_return;
  // Any text is stored as typed, including an empty one.
  m_ctx.config->set(Settings::sshDefaultArgs, toJson(answer.value()));
  rebuild();
  notifyChanged();
}

// ---- Saved hosts ------------------------------------------------------------------------------

QCoro::Task<void> SettingsScreen::editHost(SshHost host) {
  QPointer<SettingsScreen> self(this);
  // No value means the dialog was dismissed.
  const std::optional<SshHost> edited = co_await SshHostDialog::show(this, host, m_ctx.sshDialogs);
  if (!self || !edited) co_return;
  // When saveHost refuses the host, the error is shown and the typed values are not kept.
  if (!m_ctx.ssh->saveHost(*edited)) {
    m_ctx.sshDialogs.showError(tr_("app.ssh.host_required"));
    co_return;
  }
  rebuild();
  if (m_ctx.reloadSettings) m_ctx.reloadSettings();
  m_ctx.sshDialogs.showSuccess(tr_("app.ssh.saved", edited->label()));
}

void SettingsScreen::removeHost(const SshHost& host) {
  // A host the service does not remove leaves the page as it was, with no message.
  if (!m_ctx.ssh->removeHost(host)) return;
  rebuild();
  if (m_ctx.reloadSettings) m_ctx.reloadSettings();
  m_ctx.sshDialogs.showSuccess(tr_("app.ssh.removed", host.label()));
}

void SettingsScreen::connectHost(const SshHost& host) {
  // closeScreen() can take the page and its context away, so the hook is copied onto the stack
  // before it runs.
  const auto connect = m_ctx.connectSshHost;  // the page goes with the close
  closeScreen();
  if (connect) connect(host);
}

// ---- Export and import ------------------------------------------------------------------------

QCoro::Task<void> SettingsScreen::exportSettings() {
  QPointer<SettingsScreen> self(this);
  // The path dialog runs before the guard is checked, so a page closed while the dialog was open
  // is noticed here.
  const QString path = m_ctx.pickExportPath(this);
  if (!self || path.isEmpty()) co_return;  // a cancelled dialog shows nothing
  LocalConfigSync sync(*m_ctx.config);
  const Result written = co_await sync.exportToFile(path);
  if (!self) co_return;
  if (!written) {
    // On a failed write the error notice is shown and no success message follows.
    Utils::showNoticeOfKind(NoticeKind::error, tr_("app.settings.sync_failed"));
    co_return;
  }
  Utils::showSuccessMessage(tr_("app.settings.exported"));
}

QCoro::Task<void> SettingsScreen::importSettings() {
  QPointer<SettingsScreen> self(this);
  const QString path = m_ctx.pickImportPath(this);
  if (!self || path.isEmpty()) co_return;
  LocalConfigSync sync(*m_ctx.config);
  const Result imported = co_await sync.importFromFile(path);
  if (!self) co_return;
  if (!imported) {
    // Nothing was changed.
    Utils::showNoticeOfKind(NoticeKind::error, tr_("app.settings.sync_failed"));
    co_return;
  }
  // Lets the window reload the imported values first; the timer is then stopped so only the
  // import's own message shows, not a second "saved" notice.
  notifyChanged();
  m_savedTimer.stop();  // the import's own notice says it
  rebuild();
  Utils::showSuccessMessage(tr_("app.settings.imported"));
}

}  // namespace pylon
