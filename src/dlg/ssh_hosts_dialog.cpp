/*
 * Lists the hosts SshService holds, rebuilding every row from getHosts after each change. Rows
 * report connect, edit and remove through handlers bound to a QPointer of the dialog. Adding and
 * editing open SshHostDialog and save through SshService; removing deletes at once; connecting
 * closes with the host's id. show then looks that id up among the stored hosts to answer the host
 * itself.
 */
#include "dlg/ssh_hosts_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "dlg/dialog_parts.h"
#include "dlg/ssh_host_dialog.h"
#include "localization/app_localizations.h"
#include "services/ssh_service.h"
#include "ui/app_buttons.h"
#include "widgets/ssh_host_row.h"
#include "ui/ui_helpers.h"

namespace pylon {

namespace {
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
// This overload passes name as the "name" argument of the translation.
QString tr_(const char* key, const QString& name) {
  return AppLocalizations::translate(QLatin1String(key), Json{{"name", name.toStdString()}});
}
}  // namespace

SshHostsDialog::SshHostsDialog(SshService& ssh, SshDialogServices services, QWidget* parent)
    : AppDialog(parent), m_ssh(ssh), m_services(std::move(services)) {
  frame()->setTitle(tr_("app.ssh.hosts"));
  QWidget* body = DialogParts::body(440, 8);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);
  m_rows = new QWidget(body);
  m_rowsLayout = new QVBoxLayout(m_rows);
  m_rowsLayout->setContentsMargins(0, 0, 0, 0);
  m_rowsLayout->setSpacing(0);
  layout->addWidget(m_rows);
  layout->addWidget(DialogParts::divider(body));
  layout->addWidget(DialogParts::smallText(tr_("app.ssh.hosts_info"), body));
  auto* add = makeButton(ButtonKind::outlined, QStringLiteral("plus"), tr_("app.ssh.add"), body);
  add->setObjectName(QStringLiteral("add"));
  // Adding is editing an empty host, whose empty id makes SshHostDialog use its add title.
  connect(add, &QPushButton::clicked, this, [this] { editHost(SshHost{}); });
  layout->addWidget(add, 0, Qt::AlignLeft);
  frame()->setContent(body);
  frame()->setDismissLabel(tr_("app.common.close"));
  setInitialFocus(add);
  rebuild();
}

void SshHostsDialog::rebuild() {
  // All previous rows, and the empty-list label if it was shown, are dropped before the current
  // hosts are added.
  Utils::clearLayout(m_rowsLayout);
  const std::vector<SshHost> hosts = m_ssh.getHosts();
  if (hosts.empty()) {
    auto* none = new QLabel(tr_("app.ssh.no_hosts"), m_rows);
    none->setObjectName(QStringLiteral("no_hosts"));
    m_rowsLayout->addWidget(none);
  }
  QPointer<SshHostsDialog> self(this);
  SshHostRow::Handlers handlers;
  handlers.connect = [self](const SshHost& host) {
    // Only the id is returned; show maps it back to a host.
    if (self) self->closeWith(Result::ok(QStringLiteral("picked"), Json{{"value", host.id.toStdString()}}));
  };
  handlers.edit = [self](const SshHost& host) {
    if (self) self->editHost(host);
  };
  handlers.remove = [self](const SshHost& host) {
    // After the button's own click handling: the row goes with the redraw.
    QTimer::singleShot(0, self, [self, host] {
      if (self) self->removeHost(host);
    });
  };
  for (const SshHost& host : hosts) m_rowsLayout->addWidget(new SshHostRow(host, handlers, m_rows));
  // The dialog resizes to fit the new number of rows.
  adjustSize();
}

QCoro::Task<void> SshHostsDialog::editHost(SshHost host) {
  QPointer<SshHostsDialog> self(this);
  const std::optional<SshHost> edited = co_await SshHostDialog::show(this, host, m_services);
  if (!self || !edited) co_return;
  // A host SshService refuses to save gets the same message as a missing host, and the list stays
  // as it was.
  if (!self->m_ssh.saveHost(*edited)) {
    self->m_services.showError(tr_("app.ssh.host_required"));
    co_return;
  }
  self->rebuild();
  self->m_services.showSuccess(tr_("app.ssh.saved", edited->label()));
}

void SshHostsDialog::removeHost(const SshHost& host) {
  // When the service removes nothing, the list is not redrawn and no notice is shown.
  if (!m_ssh.removeHost(host)) return;
  rebuild();
  m_services.showSuccess(tr_("app.ssh.removed", host.label()));
}

// Label and endpoint appear once when equal; otherwise they are joined by a middle dot.
PickerItem sshHostPickerItem(const SshHost& host) {
  PickerItem item;
  item.value = host.id;
  item.label = host.label() == host.displayEndpoint()
                   ? host.label()
                   : host.label() + QString::fromUtf8(" \u00B7 ") + host.displayEndpoint();
  item.icon = QStringLiteral("server-network|server");
  return item;
}

QCoro::Task<std::optional<SshHost>> SshHostsDialog::show(QWidget* context, SshService& ssh,
                                                         SshDialogServices services) {
  auto* dialog = new SshHostsDialog(ssh, std::move(services), parentFor(context));
  const std::optional<Result> picked = co_await AppDialog::show(dialog);
  // Dismissing without a pick gives none.
  if (!picked) co_return std::nullopt;
  // The id is looked up among the hosts as stored after the dialog closed; an id no longer present
  // gives none.
  for (const SshHost& host : ssh.getHosts()) {
    if (host.id == picked->value()) co_return host;
  }
  co_return std::nullopt;
}

}  // namespace pylon
