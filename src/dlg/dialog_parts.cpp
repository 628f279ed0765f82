/*
 * Builds the small widgets the dialogs share: a fixed-width body with a margin-free vertical
 * layout, a bordered box, small muted text, a divider line and a semi-bold heading. Each function
 * makes a new widget, takes its colours from the theme current at that moment, and returns it for
 * the caller to place.
 */
#include "dlg/dialog_parts.h"

#include <QVBoxLayout>

#include "ui/app_theme.h"

namespace pylon::DialogParts {

QWidget* body(int width, int spacing) {
  auto* body = new QWidget();
  body->setFixedWidth(width);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return body;
}

// Valid only for a widget made by body(): the static_cast relies on its layout being a
// QVBoxLayout.
QVBoxLayout* bodyLayout(QWidget* body) { return static_cast<QVBoxLayout*>(body->layout()); }

QFrame* borderedBox(QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("borderedBox"));
  // The object name in the selector keeps the border on this frame alone, so frames placed inside
  // the box get none.
  box->setStyleSheet(QStringLiteral("QFrame#borderedBox { border: 1px solid %1; border-radius: 8px; }")
                         .arg(AppTheme::cssColor(AppTheme::current().divider())));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(10, 10, 10, 10);
  return box;
}

QLabel* smallText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(AppTheme::smallFont());
  label->setWordWrap(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, AppTheme::current().onSurfaceVariant);
  label->setPalette(palette);
  return label;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  // Without auto-fill the Window colour set below is not painted and the 1-pixel line stays
  // invisible.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, AppTheme::current().divider());
  line->setPalette(palette);
  return line;
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

}  // namespace pylon::DialogParts
