/*
 * Stacks an optional caption, a line edit and a hidden error label vertically. setError shows or
 * hides the error text and sets an "invalid" dynamic property on the edit, then repolishes it so
 * the style sheet picks the property up. Focus given to the field passes to the edit.
 */
#include "widgets/app_text_field.h"

#include <QStyle>
#include <QVBoxLayout>

#include "ui/app_theme.h"

namespace pylon {

AppTextField::AppTextField(const QString& label, QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_error(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  const AppTheme& theme = AppTheme::current();
  if (!label.isEmpty()) {
    auto* caption = new QLabel(label, this);
    caption->setFont(AppTheme::smallFont());
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, theme.onSurfaceVariant);
    caption->setPalette(palette);
    // The buddy lets a mnemonic in the caption move focus to the edit.
    caption->setBuddy(m_edit);
    layout->addWidget(caption);
  }
  layout->addWidget(m_edit);
  m_error->setObjectName(QStringLiteral("fieldError"));
  m_error->setFont(AppTheme::smallFont());
  m_error->setWordWrap(true);
  QPalette palette = m_error->palette();
  palette.setColor(QPalette::WindowText, theme.error);
  m_error->setPalette(palette);
  // Hidden until setError gets a non-empty text; error() returns an empty string while it is
  // hidden.
  m_error->hide();
  layout->addWidget(m_error);
  setFocusProxy(m_edit);
}

void AppTextField::setError(const QString& error) {
  m_error->setText(error);
  m_error->setVisible(!error.isEmpty());
  // An empty string clears the text, hides the label and resets the invalid flag in one call.
  m_edit->setProperty("invalid", !error.isEmpty());
  // The style sheet reads the property only when the style is applied again.
  m_edit->style()->unpolish(m_edit);
  m_edit->style()->polish(m_edit);
}

}  // namespace pylon
