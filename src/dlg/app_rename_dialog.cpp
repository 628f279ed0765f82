/*
 * Asks for one line of text in a text field under an optional description. Enter in the field and
 * the OK button both go through submit(), which closes the dialog with the trimmed text as its
 * answer. The static show() builds the dialog over a parent chosen for the context and hands back
 * that answer.
 */
#include "dlg/app_rename_dialog.h"

#include <QVBoxLayout>

#include "dlg/dialog_parts.h"
#include "localization/app_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_buttons.h"
#include "widgets/app_text_field.h"

namespace pylon {

AppRenameDialog::AppRenameDialog(const Options& options, QWidget* parent) : AppDialog(parent) {
  frame()->setTitle(options.title);

  QWidget* body = DialogParts::body(320, 12);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);
  // The description label is added only when there is text, so the field moves to the top when
  // there is none.
  if (!options.description.isEmpty()) layout->addWidget(DialogParts::smallText(options.description, body));
  m_field = new AppTextField(QString(), body);
  m_field->setObjectName(QStringLiteral("field"));
  m_field->setHint(options.hint);
  m_field->setText(options.initialValue);
  layout->addWidget(m_field);
  // Enter in the field answers exactly as OK does.
  connect(m_field->edit(), &QLineEdit::returnPressed, this, &AppRenameDialog::submit);
  frame()->setContent(body);

  auto* ok = makeButton(ButtonKind::filled, Icons::check, AppLocalizations::translate(QStringLiteral("app.common.ok")));
  ok->setObjectName(QStringLiteral("ok"));
  connect(ok, &QPushButton::clicked, this, &AppRenameDialog::submit);
  frame()->setActions({ok});
  // The field's line edit takes focus when the dialog opens, so the user can type at once.
  setInitialFocus(m_field->edit());
}

void AppRenameDialog::submit() {
  // Surrounding blanks are dropped, so "  notes " answers "notes" and a field of spaces answers an
  // empty value.
  closeWith(Result::ok(QStringLiteral("picked"), Json{{"value", toJson(m_field->text().trimmed())}}));
}

QCoro::Task<Result> AppRenameDialog::show(QWidget* context, const Options& options) {
  auto* dialog = new AppRenameDialog(options, parentFor(context));
  co_return co_await AppDialog::showResult(dialog);
}

}  // namespace pylon
