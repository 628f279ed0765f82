/*
 * Builds the key generation form: a name preset to id_ed25519_pylon, a type and a location each
 * chosen from a row of exclusive buttons, two masked passphrase fields and a hidden progress row.
 * initialize asks the services for the keys and ssh directories; the custom directory comes from a
 * folder picker on demand. generate validates, disables the form through setBusy while generateKey
 * runs, then either closes with the new private key's path or shows an error mapped from the
 * service's code.
 */
#include "dlg/ssh_key_gen_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include "dlg/dialog_parts.h"
#include "localization/app_localizations.h"
#include "ui/app_buttons.h"
#include "ui/app_theme.h"
#include "widgets/app_text_field.h"

namespace pylon {

namespace {

QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

QLabel* heading(const char* key, QWidget* parent) { return DialogParts::heading(tr_(key), parent); }

// A row of checkable buttons of which exactly one is down; each button's id is its value.
QButtonGroup* segments(const QList<std::pair<const char*, const char*>>& items, QVBoxLayout* layout, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(4);
  auto* group = new QButtonGroup(parent);
  group->setExclusive(true);
  // Ids count from 0 in item order, and callers cast them straight to SshKeyType or
  // SshKeyLocation. showLocation also uses a location as a button id, so items must follow the
  // enum order.
  int id = 0;
  for (const auto& [name, key] : items) {
    QPushButton* button = makeButton(ButtonKind::outlined, QString(), tr_(key), row);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    // The chosen segment is drawn filled.
    QObject::connect(button, &QAbstractButton::toggled, button, [button](bool on) {
      button->setProperty("kind", on ? QVariant(QStringLiteral("filled")) : QVariant());
      // Re-polishing makes the style read the changed "kind" property again; setting the property
      // alone does not restyle the button.
      button->style()->unpolish(button);
      button->style()->polish(button);
    });
    group->addButton(button, id++);
    rowLayout->addWidget(button);
  }
  rowLayout->addStretch(1);
  layout->addWidget(row);
  return group;
}

AppTextField* maskedField(const char* name, const char* key, QWidget* parent) {
  auto* field = new AppTextField(tr_(key), parent);
  field->setObjectName(QLatin1String(name));
  // Password echo mode hides what is typed.
  field->edit()->setEchoMode(QLineEdit::Password);
  return field;
}

}  // namespace

SshKeyGenDialog::SshKeyGenDialog(SshDialogServices services, QWidget* parent)
    : AppDialog(parent), m_services(std::move(services)) {
  frame()->setTitle(tr_("app.ssh.gen_title"));

  QWidget* body = DialogParts::body(420, 10);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);
  m_name = new AppTextField(tr_("app.ssh.gen_name"), body);
  m_name->setObjectName(QStringLiteral("name"));
  m_name->setHint(tr_("app.ssh.gen_name_hint"));
  m_name->setText(QStringLiteral("id_ed25519_pylon"));
  layout->addWidget(m_name);

  layout->addWidget(heading("app.ssh.gen_type", body));
  m_typeGroup = segments({{"type_ed25519", "app.ssh.gen_ed25519"}, {"type_rsa", "app.ssh.gen_rsa"}}, layout, body);
  // This programmatic check matches m_type's initial ed25519 and emits no idClicked, since that
  // signal follows clicks only.
  m_typeGroup->button(0)->setChecked(true);
  connect(m_typeGroup, &QButtonGroup::idClicked, this, [this](int id) { m_type = SshKeyType(id); });

  m_passphrase = maskedField("passphrase", "app.ssh.gen_passphrase", body);
  m_confirm = maskedField("passphrase_confirm", "app.ssh.gen_passphrase_confirm", body);
  layout->addWidget(m_passphrase);
  layout->addWidget(m_confirm);

  layout->addWidget(heading("app.ssh.gen_location", body));
  m_locationGroup = segments({{"loc_pylon", "app.ssh.gen_loc_pylon"},
                              {"loc_ssh", "app.ssh.gen_loc_ssh"},
                              {"loc_custom", "app.ssh.gen_loc_custom"}},
                             layout, body);
  m_locationGroup->button(0)->setChecked(true);
  // Location clicks go through chooseLocation, which may open a folder picker, rather than setting
  // m_location directly.
  connect(m_locationGroup, &QButtonGroup::idClicked, this, [this](int id) { chooseLocation(SshKeyLocation(id)); });
  m_locationLine = DialogParts::smallText(QString(), body);
  m_locationLine->setObjectName(QStringLiteral("location_line"));
  // The line stays on one row; showLocation elides long paths in the middle instead.
  m_locationLine->setWordWrap(false);
  layout->addWidget(m_locationLine);

  m_progressRow = new QWidget(body);
  m_progressRow->setObjectName(QStringLiteral("progress"));
  auto* progressLayout = new QHBoxLayout(m_progressRow);
  progressLayout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QProgressBar(m_progressRow);
  bar->setRange(0, 0);  // running, without a measure
  bar->setTextVisible(false);
  bar->setFixedSize(64, 6);
  progressLayout->addWidget(bar);
  progressLayout->addWidget(DialogParts::smallText(tr_("app.ssh.gen_generating"), m_progressRow), 1);
  m_progressRow->hide();
  layout->addWidget(m_progressRow);
  frame()->setContent(body);

  for (AppTextField* f : {m_name, m_passphrase, m_confirm}) {
    connect(f->edit(), &QLineEdit::returnPressed, this, [this] { generate(); });
  }
  m_generate = makeButton(ButtonKind::filled, QStringLiteral("key"), tr_("app.ssh.gen_generate"));
  m_generate->setObjectName(QStringLiteral("generate"));
  connect(m_generate, &QPushButton::clicked, this, [this] { generate(); });
  frame()->setActions({m_generate});
  setInitialFocus(m_name->edit());
  // Before initialize, the preset directories are still empty, so this first shows the prompt to
  // pick a location.
  showLocation();
}

QCoro::Task<> SshKeyGenDialog::initialize() {
  // Both preset directories are fetched once here; m_customDir is left untouched.
  m_keysDir = m_services.directoryFor(SshKeyLocation::pylon);
  m_sshDir = m_services.directoryFor(SshKeyLocation::ssh);
  showLocation();
  co_return;
}

QString SshKeyGenDialog::locationDirectory() const {
  switch (m_location) {
    case SshKeyLocation::pylon: return m_keysDir;
    case SshKeyLocation::ssh: return m_sshDir;
    case SshKeyLocation::custom: return m_customDir;
  }
  // Reached only for a value outside the three listed locations.
  return {};
}

QString SshKeyGenDialog::locationText() const {
  const QString dir = locationDirectory();
  // An empty directory shows a prompt instead, e.g. custom before any folder was picked; otherwise
  // the path follows an arrow.
  return dir.isEmpty() ? tr_("app.ssh.gen_loc_pick") : QStringLiteral("→ ") + dir;
}

void SshKeyGenDialog::showLocation() {
  // The location doubles as the button id, keeping the checked button in step with m_location.
  m_locationGroup->button(int(m_location))->setChecked(true);
  const QString text = locationText();
  m_locationLine->setToolTip(text);
  // The full text goes into the tooltip, while the label shows it elided in the middle to the
  // body's 420 pixel width.
  m_locationLine->setText(m_locationLine->fontMetrics().elidedText(text, Qt::ElideMiddle, 420));
}

void SshKeyGenDialog::chooseLocation(SshKeyLocation location) {
  // The location buttons are disabled while busy; this guard also covers direct calls.
  if (m_busy) return;
  // Custom asks for a folder when it has none, and again when it is chosen once more; a
  // cancelled folder dialog keeps what there was (possibly nothing, which Generate then names).
  const bool ask = location == SshKeyLocation::custom &&
                   (m_customDir.isEmpty() || m_location == SshKeyLocation::custom);
  // The location switches even if the picker is then cancelled, so custom can be left without a
  // directory until generate complains.
  m_location = location;
  if (ask) {
    QPointer<SshKeyGenDialog> self(this);
    const QString dir = m_services.pickDirectory(this);
    // The picker blocks, and the dialog may be destroyed meanwhile.
    if (!self) return;
    if (!dir.isEmpty()) m_customDir = dir;
  }
  showLocation();
}

void SshKeyGenDialog::setBusy(bool busy) {
  m_busy = busy;
  for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_passphrase),
                     static_cast<QWidget*>(m_confirm), static_cast<QWidget*>(m_generate)}) {
    w->setEnabled(!busy);
  }
  for (QAbstractButton* b : m_typeGroup->buttons()) b->setEnabled(!busy);
  for (QAbstractButton* b : m_locationGroup->buttons()) b->setEnabled(!busy);
  // The form stays fixed while generateKey runs, and the progress row shows only then.
  m_progressRow->setVisible(busy);
}

QString SshKeyGenDialog::errorTextFor(const QString& code) const {
  // Known service codes map to their own messages; any other code gets the generic failure text.
  if (code == QLatin1String("app.ssh.keygen.key_exists")) return tr_("app.ssh.gen_exists");
  if (code == QLatin1String("app.ssh.keygen.name_invalid")) return tr_("app.ssh.gen_name_required");
  if (code == QLatin1String("app.ssh.keygen.ssh_keygen_missing")) return tr_("app.ssh.gen_missing");
  return tr_("app.ssh.gen_failed");
}

QCoro::Task<void> SshKeyGenDialog::generate() {
  if (m_busy) co_return;
  const QString name = m_name->text().trimmed();
  // Checks stop at the first failure, in this order: empty name, custom location without a folder,
  // then differing passphrases. Two empty passphrases match and pass.
  if (name.isEmpty()) {
    m_services.showError(tr_("app.ssh.gen_name_required"));
    co_return;
  }
  if (m_location == SshKeyLocation::custom && m_customDir.isEmpty()) {
    m_services.showError(tr_("app.ssh.gen_pick_dir"));
    co_return;
  }
  if (m_passphrase->text() != m_confirm->text()) {
    m_services.showError(tr_("app.ssh.gen_passphrase_mismatch"));
    co_return;
  }
  QPointer<SshKeyGenDialog> self(this);
  SshDialogServices services = m_services;  // outlives the dialog while ssh-keygen runs
  // Busy is set before the await, so a second Enter or click returns at the top.
  setBusy(true);
  const Result made = co_await services.generateKey(name, m_passphrase->text(), locationDirectory(), m_type);
  // Closed meanwhile: the outcome is dropped.
  if (!self || !self->isVisible()) co_return;
  // Busy is cleared before either outcome, so a failed attempt can be retried.
  self->setBusy(false);
  if (made) {
    services.showSuccess(tr_("app.ssh.gen_success"));
    // The private key path the service answered becomes the dialog's result.
    self->closeWith(Result::ok(QStringLiteral("picked"), Json{{"value", toJson(made.value())}}));
  } else {
    services.showError(self->errorTextFor(made.code));
  }
}

QCoro::Task<std::optional<QString>> SshKeyGenDialog::show(QWidget* context, SshDialogServices services) {
  auto* dialog = new SshKeyGenDialog(std::move(services), parentFor(context));
  const std::optional<Result> made = co_await AppDialog::show(dialog);
  // A dismissed dialog and an empty path both give none.
  if (!made || made->value().isEmpty()) co_return std::nullopt;
  co_return made->value();
}

}  // namespace pylon
