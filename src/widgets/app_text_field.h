#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace pylon {

// An outlined one-line text field with an optional label above it and an error text below it.
class AppTextField : public QWidget {
  Q_OBJECT

 public:
  explicit AppTextField(const QString& label = {}, QWidget* parent = nullptr);

  QLineEdit* edit() const { return m_edit; }
  QString text() const { return m_edit->text(); }
  void setText(const QString& text) { m_edit->setText(text); }
  void setHint(const QString& hint) { m_edit->setPlaceholderText(hint); }

  // Shows the error under the field and outlines the field in the error colour; "" clears it.
  void setError(const QString& error);
  QString error() const { return m_error->isHidden() ? QString() : m_error->text(); }

 private:
  QLineEdit* m_edit;
  QLabel* m_error;
};

}  // namespace pylon
