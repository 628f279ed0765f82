/*
 * Shows a form for one snippet's name and command and, on save, keeps the edited copy and closes
 * with a picked result. The constructor lays out the fields and a save button; Return in the name
 * field saves too. onSavePressed checks the trimmed command and stores the copy, and the static
 * show() reads that copy when the dialog finishes. An empty id picks the add title and puts focus
 * on the command.
 */
#include "dlg/snippet_edit_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include "dlg/dialog_parts.h"
#include "dlg/error_messages.h"
#include "localization/app_localizations.h"
#include "ui/app_buttons.h"
#include "ui/ui_helpers.h"
#include "widgets/app_text_field.h"

namespace pylon {

namespace {
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
}  // namespace

SnippetEditDialog::SnippetEditDialog(Snippet snippet, ShowError showError, QWidget* parent)
    : AppDialog(parent), m_snippet(std::move(snippet)), m_showError(std::move(showError)) {
  // Without a caller's function, errors go to the shared error dialog.
  if (!m_showError) m_showError = [](const QString& text) { Utils::showImportantError(text); };
  frame()->setTitle(tr_(m_snippet.id.isEmpty() ? "app.snippets.add_title" : "app.snippets.edit_title"));
  QWidget* body = DialogParts::body(420, 8);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);

  m_name = new AppTextField(tr_("app.snippets.name"), body);
  m_name->setObjectName(QStringLiteral("name"));
  m_name->setHint(tr_("app.snippets.name_hint"));
  m_name->setText(m_snippet.name);
  layout->addWidget(m_name);

  auto* commandLabel = new QLabel(tr_("app.snippets.command"), body);
  layout->addWidget(commandLabel);
  m_command = new QPlainTextEdit(m_snippet.command, body);
  m_command->setObjectName(QStringLiteral("command"));
  m_command->setPlaceholderText(tr_("app.snippets.command_hint"));
  m_command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_command->setTabChangesFocus(true);
  Utils::buildScrollbar(m_command->verticalScrollBar(), 8);
  // Three lines high at least, four at most; then it scrolls.
  const auto fit = [edit = m_command] {
    // For a plain text edit the document height counts lines, so qBound clamps a line count: one
    // line gets room for 3, six lines get 4 and a scroll bar.
    const int needed = int(edit->document()->size().height());
    const int frame = 2 * (8 + int(edit->document()->documentMargin()));
    // Example: with a line spacing of 17 and a document margin of 4, three lines give 3 * 17 + 2 *
    // (8 + 4) = 75 pixels.
    edit->setFixedHeight(qBound(3, needed, 4) * QFontMetrics(edit->font()).lineSpacing() + frame);
  };
  // Refits whenever the text gains or loses lines; the edit as context ends the connection when
  // the edit is deleted.
  connect(m_command->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, m_command, fit);
  // Called once now so the height fits the starting text before any change.
  fit();
  layout->addWidget(m_command);
  frame()->setContent(body);

  auto* save = makeButton(ButtonKind::filled, QStringLiteral("content-save"), tr_("app.common.save"));
  save->setObjectName(QStringLiteral("save"));
  connect(save, &QPushButton::clicked, this, &SnippetEditDialog::onSavePressed);
  connect(m_name->edit(), &QLineEdit::returnPressed, this, &SnippetEditDialog::onSavePressed);
  frame()->setActions({save});
  // A new snippet starts in the command, the one field save requires; the cast gives both branches
  // one type.
  setInitialFocus(m_snippet.id.isEmpty() ? static_cast<QWidget*>(m_command) : m_name->edit());
}

void SnippetEditDialog::onSavePressed() {
  const QString name = m_name->text().trimmed();
  const QString command = m_command->toPlainText().trimmed();
  // Only the command is required; an empty name is saved as empty.
  if (command.isEmpty()) {
    m_showError(tr_("app.snippets.command_required"));
    return;
  }
  m_edited = m_snippet.copyWith({.name = name, .command = command});
  closeWith(Result::ok(QStringLiteral("picked")));
}

QCoro::Task<std::optional<Snippet>> SnippetEditDialog::show(QWidget* context, Snippet snippet, ShowError showError) {
  QPointer<SnippetEditDialog> dialog = new SnippetEditDialog(std::move(snippet), std::move(showError), parentFor(context));
  // The dialog is deleted when show() returns: keep its answer first.
  std::optional<Snippet> edited;
  // The lambda holds a reference to a local of this coroutine frame, which stays alive until the
  // co_await below resumes after finished has fired.
  connect(dialog, &QDialog::finished, dialog, [dialog, &edited] {
    if (dialog) edited = dialog->edited();
  });
  const std::optional<Result> value = co_await AppDialog::show(dialog);
  // A dismissed dialog answers nothing; with a result, edited is set only if save ran.
  if (!value) co_return std::nullopt;
  co_return edited;
}

}  // namespace pylon
