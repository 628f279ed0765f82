#pragma once

#include <functional>
#include <optional>

#include "dlg/app_dialog.h"
#include "models/snippet.h"

class QPlainTextEdit;

namespace pylon {

class AppTextField;

// Edits a snippet's name and command. Save trims both; an empty command shows the error
// dialog and keeps the dialog open. Answers the snippet with its id kept (empty for a new one).
class SnippetEditDialog : public AppDialog {
  Q_OBJECT

 public:
  using ShowError = std::function<void(const QString& text)>;
  SnippetEditDialog(Snippet snippet, ShowError showError, QWidget* parent = nullptr);

  using AppDialog::show;
  static QCoro::Task<std::optional<Snippet>> show(QWidget* context, Snippet snippet, ShowError showError = {});

  AppTextField* nameField() const { return m_name; }
  QPlainTextEdit* commandField() const { return m_command; }
  void onSavePressed();
  // The snippet the dialog answered with, once saved.
  const std::optional<Snippet>& edited() const { return m_edited; }

 private:
  Snippet m_snippet;
  ShowError m_showError;
  AppTextField* m_name;
  QPlainTextEdit* m_command;
  std::optional<Snippet> m_edited;
};

}  // namespace pylon
