/*
 * Builds the add/edit form from a stored SshHost and fills it. On save it turns the fields back
 * into a host by applying them as changes over the original m_host. The key button beside the
 * identity field opens a menu built from m_keys, which initialize fills asynchronously through the
 * injected services. Choosing an item is deferred to chooseKey, which may open the key generator
 * or a file picker. save validates the endpoint, then the port, and closes with the host
 * serialized under "value"; hostOf and show turn that back into an SshHost.
 */
#include "dlg/ssh_host_dialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include "dlg/dialog_parts.h"
#include "dlg/ssh_key_gen_dialog.h"
#include "localization/app_localizations.h"
#include "ui/app_buttons.h"
#include "ui/app_icons.h"
#include "ui/ui_helpers.h"
#include "util/file_util.h"
#include "util/utils.h"
#include "widgets/app_text_field.h"

namespace pylon {

namespace {

QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

// Creates a labelled field, gives it the object name that field() searches for, and sets a hint
// only when one is given (user and port pass nullptr).
AppTextField* addField(QVBoxLayout* layout, QWidget* body, const char* name, const char* label, const char* hint) {
  auto* field = new AppTextField(tr_(label), body);
  field->setObjectName(QLatin1String(name));
  if (hint) field->setHint(tr_(hint));
  layout->addWidget(field);
  return field;
}

}  // namespace

// The trimmed text is wrapped as JSON for Utils::parseInt, then range-checked. For example,
// "70000" and "-5" give none, while "0" and "2222" pass unchanged.
std::optional<int> parsePortField(const QString& text) {
  const qint64 port = Utils::parseInt(toJson(text.trimmed()), 22);
  if (port < 0 || port > 65535) return std::nullopt;
  return int(port);
}

SshHostDialog::SshHostDialog(const SshHost& host, SshDialogServices services, QWidget* parent)
    : AppDialog(parent), m_host(host), m_services(std::move(services)) {
  // An empty id means a new host: it picks the add title here and puts the initial focus on the
  // host field at the end.
  frame()->setTitle(tr_(host.id.isEmpty() ? "app.ssh.add_host" : "app.ssh.edit_host"));

  QWidget* body = DialogParts::body(420, 10);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);
  m_name = addField(layout, body, "name", "app.ssh.name", "app.ssh.name_hint");
  m_hostField = addField(layout, body, "host", "app.ssh.host", "app.ssh.host_hint");
  m_user = addField(layout, body, "user", "app.ssh.user", nullptr);
  m_port = addField(layout, body, "port", "app.ssh.port", nullptr);

  auto* identityRow = new QWidget(body);
  auto* identityLayout = new QHBoxLayout(identityRow);
  identityLayout->setContentsMargins(0, 0, 0, 0);
  identityLayout->setSpacing(4);
  m_identity = new AppTextField(tr_("app.ssh.identity_file"), identityRow);
  m_identity->setObjectName(QStringLiteral("identity_file"));
  m_identity->setHint(tr_("app.ssh.identity_file_hint"));
  identityLayout->addWidget(m_identity, 1);
  m_keyButton = makeIconButton(QStringLiteral("key"), tr_("app.ssh.choose_key"), 20, identityRow);
  m_keyButton->setObjectName(QStringLiteral("key_menu"));
  identityLayout->addWidget(m_keyButton, 0, Qt::AlignBottom);
  connect(m_keyButton, &QToolButton::clicked, this, &SshHostDialog::openKeyMenu);
  layout->addWidget(identityRow);

  m_extra = addField(layout, body, "extra_args", "app.ssh.extra_args", "app.ssh.extra_args_hint");
  m_forwardAgent = new QCheckBox(tr_("app.ssh.forward_agent"), body);
  m_forwardAgent->setObjectName(QStringLiteral("forward_agent"));
  layout->addWidget(m_forwardAgent);
  layout->addWidget(DialogParts::smallText(tr_("app.ssh.forward_agent_info"), body));
  frame()->setContent(body);

  m_name->setText(host.name);
  m_hostField->setText(host.host);
  m_user->setText(host.user);
  m_port->setText(QString::number(host.port));
  // The identity path is shown with the home directory expanded; editedHost stores whatever text
  // the field holds at save time.
  m_identity->setText(FileUtil::expandHomeDir(host.identityFile));
  m_extra->setText(host.extraArgs);
  m_forwardAgent->setChecked(host.forwardAgent);
  // Enter in any field saves, as the one action of the dialog.
  for (AppTextField* f : {m_name, m_hostField, m_user, m_port, m_identity, m_extra}) {
    connect(f->edit(), &QLineEdit::returnPressed, this, &SshHostDialog::save);
  }

  auto* saveButton = makeButton(ButtonKind::filled, Icons::check, tr_("app.common.save"));
  saveButton->setObjectName(QStringLiteral("save"));
  connect(saveButton, &QPushButton::clicked, this, &SshHostDialog::save);
  frame()->setActions({saveButton});
  setInitialFocus(host.id.isEmpty() ? m_hostField->edit() : m_name->edit());
}

// Until the list arrives, m_keys is empty and the key menu offers only generate and browse. The
// QPointer drops the list if the dialog was destroyed during the await.
QCoro::Task<> SshHostDialog::initialize() {
  QPointer<SshHostDialog> self(this);
  QStringList keys = co_await m_services.listKeys();
  if (self) self->m_keys = keys;
}

// Finds a field by the object name given at construction, e.g. "port" or "identity_file"; unknown
// names give null.
AppTextField* SshHostDialog::field(const char* name) const {
  return findChild<AppTextField*>(QLatin1String(name));
}

QMenu* SshHostDialog::buildKeyMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("key_menu_popup"));
  for (const QString& key : m_keys) {
    QAction* action = Utils::buildMenuRow(QStringLiteral("key-variant|key"), QFileInfo(key).fileName(), menu);
    action->setData(key);
    menu->addAction(action);
  }
  if (!m_keys.isEmpty()) menu->addSeparator();
  // The two fixed items carry kGenerate and kBrowse as data, which chooseKey tells apart from the
  // key paths of the other items.
  QAction* generate = Utils::buildMenuRow(QStringLiteral("key-plus|plus"), tr_("app.ssh.generate_key"), menu);
  generate->setData(QLatin1String(kGenerate));
  menu->addAction(generate);
  QAction* browse = Utils::buildMenuRow(QStringLiteral("folder-open-outline|folder"), tr_("app.ssh.key_browse"), menu);
  browse->setData(QLatin1String(kBrowse));
  menu->addAction(browse);
  return menu;
}

void SshHostDialog::openKeyMenu() {
  QMenu* menu = buildKeyMenu(this);
  // The menu is freed when it closes, so each click builds a fresh one from the current m_keys.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<SshHostDialog> self(this);
  // The handler captures a QPointer rather than this, because the deferred call may run after the
  // dialog is gone.
  connect(menu, &QMenu::triggered, this, [self](QAction* action) {
    const QString value = action->data().toString();
    // After the menu has closed: generating and browsing open windows of their own.
    QTimer::singleShot(0, self, [self, value] {
      if (self) self->chooseKey(value);
    });
  });
  // The first row is current at once, so arrows and Enter work without the mouse.
  menu->popup(m_keyButton->mapToGlobal(QPoint(0, m_keyButton->height())), menu->actions().value(0));
  menu->setActiveAction(menu->actions().value(0));
}

QCoro::Task<void> SshHostDialog::chooseKey(QString value) {
  QPointer<SshHostDialog> self(this);
  // The generator gets this dialog's services. A cancelled generator or an empty path leaves the
  // identity untouched. Otherwise the new path is filled in and the key list is fetched again so
  // the next menu shows the new key.
  if (value == QLatin1String(kGenerate)) {
    auto* dialog = new SshKeyGenDialog(m_services, this);
    const std::optional<Result> made = co_await AppDialog::show(dialog);
    if (!self || !made || made->value().isEmpty()) co_return;
    self->m_identity->setText(made->value());
    QStringList keys = co_await self->m_services.listKeys();
    if (self) self->m_keys = keys;
    co_return;
  }
  if (value == QLatin1String(kBrowse)) {
    // The file dialog blocks, so the guard covers this dialog closing meanwhile; a cancelled pick
    // (empty path) keeps the current text.
    const QString file = m_services.pickFile(this);
    if (self && !file.isEmpty()) self->m_identity->setText(file);
    co_return;
  }
  // Any other value is a key path taken from a menu item's data.
  m_identity->setText(value);
}

SshHost SshHostDialog::editedHost() const {
  SshHost::Changes changes;
  changes.name = m_name->text().trimmed();
  changes.user = m_user->text().trimmed();
  changes.host = m_hostField->text().trimmed();
  // An out-of-range port also becomes 22 here; save rejects it separately, so that value never
  // leaves the dialog.
  changes.port = parsePortField(m_port->text()).value_or(22);
  changes.identityFile = m_identity->text().trimmed();
  changes.extraArgs = m_extra->text().trimmed();
  changes.forwardAgent = m_forwardAgent->isChecked();
  return m_host.copyWith(changes);
}

void SshHostDialog::save() {
  const SshHost host = editedHost();
  // The endpoint is checked first, so a form with both a bad host and a bad port reports only the
  // host.
  if (!host.checkEndpointIsSafe()) {
    m_services.showError(tr_("app.ssh.host_required"));
    return;
  }
  // A number that is no TCP port would only fail inside ssh: refused here.
  if (!parsePortField(m_port->text())) {
    m_services.showError(tr_("app.ssh.port_invalid"));
    return;
  }
  // The host travels as a map under "value", which hostOf reads back.
  closeWith(Result::ok(QStringLiteral("picked"), Json{{"value", host.toMap()}}));
}

std::optional<SshHost> SshHostDialog::hostOf(const std::optional<Result>& result) {
  // A dismissed dialog (no result) and an unsuccessful result both give none.
  if (!result || !result->success) return std::nullopt;
  return SshHost::fromMap(result->get("value"));
}

QCoro::Task<std::optional<SshHost>> SshHostDialog::show(QWidget* context, SshHost host, SshDialogServices services) {
  auto* dialog = new SshHostDialog(host, std::move(services), parentFor(context));
  co_return hostOf(co_await AppDialog::show(dialog));
}

// When the label equals the endpoint it appears once; otherwise the two are joined by a middle
// dot, e.g. label "prod" and endpoint "e" give "prod · e".
PickerItem sshHostPickerItem(const SshHost& host) {
  PickerItem item;
  item.value = host.id;
  item.label = host.label() == host.displayEndpoint()
                   ? host.label()
                   : host.label() + QString::fromUtf8(" \u00B7 ") + host.displayEndpoint();
  item.icon = QStringLiteral("server-network|server");
  return item;
}

}  // namespace pylon
