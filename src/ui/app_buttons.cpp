/*
 * Builds the interface's push and tool buttons. Each gets a "kind" property that the theme's style
 * sheet selects on, and an icon from the icon font coloured from the theme current at creation.
 */
#include "ui/app_buttons.h"

#include "ui/app_icons.h"
#include "ui/app_theme.h"

namespace pylon {

QPushButton* makeButton(ButtonKind kind, const QString& icon, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  const AppTheme& theme = AppTheme::current();
  QColor iconColor = theme.onSurface;
  // Outlined buttons get no kind property, so only the plain QPushButton rules of the style sheet
  // apply to them.
  switch (kind) {
    case ButtonKind::filled:
      button->setProperty("kind", QStringLiteral("filled"));
      iconColor = theme.onPrimary;
      break;
    case ButtonKind::text:
      button->setProperty("kind", QStringLiteral("text"));
      iconColor = theme.primary;
      break;
    case ButtonKind::outlined: break;
  }
  if (!icon.isEmpty()) {
    // The colour is fixed here, so a later theme switch leaves this icon's colour unchanged.
    button->setIcon(Utils::getIcon(icon, 18, iconColor));
    button->setIconSize(QSize(18, 18));
  }
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QToolButton* makeIconButton(const QString& icon, const QString& tooltip, int iconSize, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setProperty("kind", QStringLiteral("icon"));
  button->setIcon(Utils::getIcon(icon, iconSize, AppTheme::current().onSurfaceVariant));
  button->setIconSize(QSize(iconSize, iconSize));
  button->setToolTip(tooltip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace pylon
