/*
 * Builds one row for a saved SSH host: two stacked labels take the spare width, followed by three
 * icon buttons built from a table. The table pairs each object name, icon and tooltip key with a
 * member of Handlers. Each click copies the host and the chosen handler before calling it, and
 * button() finds a button again by its object name.
 */
#include "widgets/ssh_host_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "localization/app_localizations.h"
#include "ui/app_buttons.h"
#include "ui/app_theme.h"

namespace pylon {

namespace {
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
}  // namespace

SshHostRow::SshHostRow(SshHost host, Handlers handlers, QWidget* parent)
    : QWidget(parent), m_host(std::move(host)), m_handlers(std::move(handlers)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(4);

  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  auto* title = new QLabel(m_host.label(), this);
  title->setObjectName(QStringLiteral("title"));
  title->setFont(AppTheme::bodyFont());
  texts->addWidget(title);
  auto* endpoint = new QLabel(m_host.displayEndpoint(), this);
  endpoint->setObjectName(QStringLiteral("endpoint"));
  endpoint->setFont(AppTheme::smallFont());
  QPalette muted = endpoint->palette();
  muted.setColor(QPalette::WindowText, AppTheme::current().onSurfaceVariant);
  endpoint->setPalette(muted);
  // A host without a name is titled with its endpoint already.
  endpoint->setVisible(m_host.displayEndpoint() != m_host.label());
  texts->addWidget(endpoint);
  layout->addLayout(texts, 1);

  struct Button {
    const char* name;
    const char* icon;
    const char* tooltip;
    // A pointer to a member of Handlers, so a single lambda serves all three buttons.
    std::function<void(const SshHost&)> Handlers::*handler;
  };
  const Button buttons[] = {
      {"connect", "play", "app.ssh.connect", &Handlers::connect},
      {"edit", "pencil", "app.ssh.edit", &Handlers::edit},
      {"remove", "delete-outline|delete", "app.ssh.remove", &Handlers::remove},
  };
  for (const Button& b : buttons) {
    QToolButton* button = makeIconButton(QLatin1String(b.icon), tr_(b.tooltip), 20, this);
    // This is the name button() searches for: "connect", "edit" or "remove".
    button->setObjectName(QLatin1String(b.name));
    const auto handler = b.handler;
    connect(button, &QToolButton::clicked, this, [this, handler] {
      // Copies: the handler may delete this row.
      const SshHost host = m_host;
      const auto run = m_handlers.*handler;
      // An empty handler makes the button do nothing.
      if (run) run(host);
    });
    layout->addWidget(button);
  }
}

QToolButton* SshHostRow::button(const char* name) const { return findChild<QToolButton*>(QLatin1String(name)); }

}  // namespace pylon
