/*
 * Lets the user pick a saved host or type one in, and pick one of the keys the services list, then
 * turns that choice into the command for a new terminal tab. initialize() loads hosts and keys
 * into members and rebuild() fills both combo boxes from them. copy() checks the target, reads the
 * public key through the services and closes with the tab's program, arguments, title and host as
 * JSON, which outcomeOf() turns back into an Outcome for the static show(). While the key is read
 * the dialog is busy: the progress bar shows and the inputs and Copy button are disabled.
 */
#include "dlg/ssh_copy_id_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "dlg/dialog_parts.h"
#include "dlg/ssh_host_dialog.h"
#include "localization/app_localizations.h"
#include "services/ssh_service.h"
#include "ui/app_buttons.h"
#include "widgets/app_text_field.h"

namespace pylon {

namespace {

QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

QLabel* heading(const char* key, QWidget* parent) { return DialogParts::heading(tr_(key), parent); }

}  // namespace

SshCopyIdDialog::SshCopyIdDialog(SshService& ssh, SshDialogServices services, QWidget* parent)
    : AppDialog(parent), m_ssh(ssh), m_services(std::move(services)) {
  frame()->setTitle(tr_("app.ssh.copy_id_title"));

  QWidget* body = DialogParts::body(420, 10);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);
  layout->addWidget(heading("app.ssh.copy_id_host", body));
  m_hostBox = new QComboBox(body);
  m_hostBox->setObjectName(QStringLiteral("host_list"));
  layout->addWidget(m_hostBox);

  m_customFields = new QWidget(body);
  auto* customLayout = new QVBoxLayout(m_customFields);
  customLayout->setContentsMargins(0, 0, 0, 0);
  customLayout->setSpacing(10);
  m_host = new AppTextField(tr_("app.ssh.host"), m_customFields);
  m_host->setObjectName(QStringLiteral("host"));
  m_host->setHint(tr_("app.ssh.host_hint"));
  m_user = new AppTextField(tr_("app.ssh.user"), m_customFields);
  m_user->setObjectName(QStringLiteral("user"));
  m_port = new AppTextField(tr_("app.ssh.port"), m_customFields);
  m_port->setObjectName(QStringLiteral("port"));
  // Prefilled with the standard SSH port.
  m_port->setText(QStringLiteral("22"));
  for (AppTextField* f : {m_host, m_user, m_port}) customLayout->addWidget(f);
  layout->addWidget(m_customFields);

  layout->addWidget(heading("app.ssh.copy_id_key", body));
  m_keyBox = new QComboBox(body);
  m_keyBox->setObjectName(QStringLiteral("key_list"));
  layout->addWidget(m_keyBox);
  m_noKeys = DialogParts::smallText(tr_("app.ssh.copy_id_no_keys"), body);
  m_noKeys->setObjectName(QStringLiteral("no_keys"));
  layout->addWidget(m_noKeys);
  layout->addWidget(DialogParts::smallText(tr_("app.ssh.copy_id_info"), body));

  auto* bar = new QProgressBar(body);
  bar->setObjectName(QStringLiteral("progress"));
  // A 0..0 range makes the bar run without a known end.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  bar->hide();
  m_progress = bar;
  layout->addWidget(bar);
  frame()->setContent(body);

  m_copy = makeButton(ButtonKind::filled, QStringLiteral("upload"), tr_("app.ssh.copy_id_button"));
  m_copy->setObjectName(QStringLiteral("copy"));
  connect(m_copy, &QPushButton::clicked, this, [this] { copy(); });
  frame()->setActions({m_copy});
  // Switching between a saved host and the custom entry shows or hides the typed fields.
  connect(m_hostBox, &QComboBox::currentIndexChanged, this, [this] { showCustomFields(); });
  for (AppTextField* f : {m_host, m_user, m_port}) {
    connect(f->edit(), &QLineEdit::returnPressed, this, [this] { copy(); });
  }
  setInitialFocus(m_hostBox);
  // At construction both lists are still empty: the host box holds only the custom entry and the
  // no-keys text shows.
  rebuild();
}

QCoro::Task<> SshCopyIdDialog::initialize() {
  QPointer<SshCopyIdDialog> self(this);
  // Hosts are read before the await; the key list arrives later.
  std::vector<SshHost> hosts = m_ssh.getHosts();
  QStringList keys = co_await m_services.listKeys();
  // The dialog may be deleted while the keys load; nothing is stored then.
  if (!self) co_return;
  self->m_hosts = std::move(hosts);
  // Only the members change here; the boxes show them after the next rebuild().
  self->m_keys = keys;
}

void SshCopyIdDialog::rebuild() {
  m_hostBox->clear();
  for (const SshHost& host : m_hosts) m_hostBox->addItem(host.label(), host.id);
  // The custom entry always comes last, so index 0 is a saved host whenever there is one.
  m_hostBox->addItem(tr_("app.ssh.copy_id_custom"), QLatin1String(kCustom));
  m_hostBox->setCurrentIndex(0);  // the first saved host, else the custom fields
  m_keyBox->clear();
  // The box shows the file name and keeps the full path as data, which copy() passes on.
  for (const QString& key : m_keys) m_keyBox->addItem(QFileInfo(key).fileName(), key);
  m_keyBox->setVisible(!m_keys.isEmpty());
  m_noKeys->setVisible(m_keys.isEmpty());
  showCustomFields();
  // Reapplied because the key list just changed, and it decides whether Copy is enabled.
  setBusy(m_busy);
}

void SshCopyIdDialog::showCustomFields() {
  m_customFields->setVisible(m_hostBox->currentData().toString() == QLatin1String(kCustom));
}

AppTextField* SshCopyIdDialog::field(const char* name) const { return findChild<AppTextField*>(QLatin1String(name)); }

SshHost SshCopyIdDialog::targetHost() const {
  const QString id = m_hostBox->currentData().toString();
  // An id that matches no saved host falls through to the custom fields.
  if (id != QLatin1String(kCustom)) {
    for (const SshHost& host : m_hosts) {
      if (host.id == id) return host;
    }
  }
  SshHost custom;
  custom.host = m_host->text().trimmed();
  custom.user = m_user->text().trimmed();
  // With the default "22" the port is 22; text that parsePortField rejects gives -1, which copy()
  // refuses.
  custom.port = parsePortField(m_port->text()).value_or(-1);
  return custom;
}

void SshCopyIdDialog::setBusy(bool busy) {
  m_busy = busy;
  m_progress->setVisible(busy);
  // Copy also stays off while there are no keys, busy or not.
  m_copy->setEnabled(!busy && !m_keys.isEmpty());
  m_hostBox->setEnabled(!busy);
  m_keyBox->setEnabled(!busy);
  m_customFields->setEnabled(!busy);
}

QCoro::Task<void> SshCopyIdDialog::copy() {
  // A second press while a key is read, or with no keys, does nothing.
  if (m_busy || m_keys.isEmpty()) co_return;
  const SshHost host = targetHost();
  // A port that is no TCP port counts as no usable host, like an unsafe address.
  if (host.port < 0 || !host.checkEndpointIsSafe()) {
    m_services.showError(tr_("app.ssh.copy_id_no_host"));
    co_return;
  }
  const QString key = m_keyBox->currentData().toString();
  // An empty key box gives an empty path.
  if (key.isEmpty()) {
    m_services.showError(tr_("app.ssh.copy_id_no_key_selected"));
    co_return;
  }
  QPointer<SshCopyIdDialog> self(this);
  // A copy of the services, so the calls after the await do not reach through the dialog.
  SshDialogServices services = m_services;
  setBusy(true);
  const Result publicKey = co_await services.readPublicKey(key);
  if (!self || !self->isVisible()) co_return;  // closed meanwhile: dropped
  if (!publicKey) {
    // Busy is cleared before the error so the user can pick another key and try again.
    self->setBusy(false);
    services.showError(tr_("app.ssh.copy_id_read_failed"));
    co_return;
  }
  const SessionSpec spec = self->m_ssh.copyIdSpec(host, publicKey.value());
  Json args = Json::array();
  for (const QString& a : spec.execArgs) args.push_back(a.toStdString());
  // The spec is flattened to JSON; outcomeOf() reads the same keys back.
  self->closeWith(Result::ok(QStringLiteral("picked"),
                             Json{{"program", spec.execProgram.toStdString()}, {"args", args},
                                  {"title", spec.title.toStdString()}, {"host", host.toMap()}}));
}

std::optional<SshCopyIdDialog::Outcome> SshCopyIdDialog::outcomeOf(const std::optional<Result>& result) {
  // A dismissed dialog or a failed result gives no outcome.
  if (!result || !result->success) return std::nullopt;
  Outcome outcome;
  outcome.spec.execProgram = result->getText("program");
  outcome.spec.title = result->getText("title");
  const Json args = result->get("args");
  // Arguments that are missing or not an array leave the argument list empty.
  if (args.is_array()) {
    for (const Json& a : args) outcome.spec.execArgs << QString::fromStdString(a.get<std::string>());
  }
  outcome.host = SshHost::fromMap(result->get("host"));
  return outcome;
}

QCoro::Task<std::optional<SshCopyIdDialog::Outcome>> SshCopyIdDialog::show(QWidget* context, SshService& ssh,
                                                                          SshDialogServices services) {
  auto* dialog = new SshCopyIdDialog(ssh, std::move(services), parentFor(context));
  co_return outcomeOf(co_await AppDialog::show(dialog));
}

}  // namespace pylon
