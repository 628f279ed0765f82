/*
 * Lists the snippets from the snippet service, lets the user narrow, insert, add, edit and remove
 * them, and closes with the snippet to insert. rebuild() reads every snippet again, shows the
 * filter field only above four snippets, and refills the list with one row widget per match while
 * m_visible gets the same snippets in the same order, so a list row indexes that vector. Row
 * buttons, Return, activation and the filter field all lead to onInsert, which stores the answer
 * before closing; the static show() copies it out when the dialog finishes. Edits go through
 * SnippetEditDialog, removals straight to the service, each followed by rebuild() and a notice.
 */
#include "dlg/snippets_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "dlg/app_list_picker_dialog.h"
#include "dlg/dialog_parts.h"
#include "dlg/error_messages.h"
#include "dlg/snippet_edit_dialog.h"
#include "localization/app_localizations.h"
#include "services/snippet_service.h"
#include "ui/app_buttons.h"
#include "ui/app_theme.h"
#include "ui/notices.h"
#include "ui/ui_helpers.h"

namespace pylon {

namespace {
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
QString tr_(const char* key, const QString& name) {
  return AppLocalizations::translate(QLatin1String(key), Json{{"name", name.toStdString()}});
}
// An unnamed snippet is shown and reported by its preview.
QString nameOrPreview(const Snippet& s) { return s.name.isEmpty() ? s.preview() : s.name; }
// Rows beyond this total height scroll instead of growing the dialog.
constexpr int kMaxListHeight = 320;
}  // namespace

// Wires the shared error dialog and success notice; a caller may pass other functions instead.
SnippetsDialog::Services SnippetsDialog::Services::standard() {
  return {[](const QString& text) { Utils::showImportantError(text); },
          [](const QString& text) { Utils::showSuccessMessage(text); }};
}

SnippetsDialog::SnippetsDialog(SnippetService& snippets, Services services, QWidget* parent)
    : AppDialog(parent), m_snippets(snippets), m_services(std::move(services)) {
  frame()->setTitle(tr_("app.snippets.title"));
  QWidget* body = DialogParts::body(460, 8);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);

  m_filter = new QLineEdit(body);
  m_filter->setObjectName(QStringLiteral("filter"));
  m_filter->setPlaceholderText(tr_("app.common.filter_hint"));
  m_filter->setClearButtonEnabled(true);
  // Key presses in both the field and the list pass through eventFilter() first.
  m_filter->installEventFilter(this);
  // Each keystroke rebuilds the whole list from the service.
  connect(m_filter, &QLineEdit::textChanged, this, [this] { rebuild(); });
  connect(m_filter, &QLineEdit::returnPressed, this, [this] { insertCurrent(); });
  layout->addWidget(m_filter);

  m_empty = new QLabel(body);
  m_empty->setObjectName(QStringLiteral("empty"));
  layout->addWidget(m_empty);

  m_list = new QListWidget(body);
  m_list->setObjectName(QStringLiteral("snippets"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  Utils::buildScrollbar(m_list->verticalScrollBar(), 8);
  m_list->installEventFilter(this);
  connect(m_list, &QListWidget::itemActivated, this, [this] { insertCurrent(); });
  layout->addWidget(m_list);

  frame()->setContent(body);
  auto* add = makeButton(ButtonKind::outlined, QStringLiteral("plus"), tr_("app.snippets.add"));
  add->setObjectName(QStringLiteral("add"));
  connect(add, &QPushButton::clicked, this, [this] { editSnippet(Snippet{}); });
  frame()->setActions({add});
  frame()->setDismissLabel(tr_("app.common.close"));

  // Runs before focus is chosen, since it decides whether the filter and the list are hidden.
  rebuild();
  // The filter when there is one, else the list; the Add button while there is nothing to list.
  QWidget* first = !m_filter->isHidden() ? static_cast<QWidget*>(m_filter) : m_list;
  setInitialFocus(m_list->isHidden() ? static_cast<QWidget*>(add) : first);
}

bool SnippetsDialog::matches(const Snippet& snippet, const QString& filter) {
  // Each word is looked for as a substring of the lower-cased text, so "ploy" matches a snippet
  // named "Deploy"; case is ignored only as far as filterWords yields lower-case words. No words
  // match every snippet.
  const QStringList words = AppListPickerDialog::filterWords(filter);
  const QString haystack = (snippet.name + ' ' + snippet.command).toLower();
  for (const QString& word : words) {
    if (!haystack.contains(word)) return false;
  }
  return true;
}

void SnippetsDialog::updateFilterField(size_t count) {
  // The count is of all snippets, not of matches: with 4 the field hides, with 5 it shows.
  const bool show = count > size_t(kMaxRowsWithoutFilter);
  m_filter->setHidden(!show);
  // A hidden field keeps no text, else its filter would still narrow the list with nothing on
  // screen to clear it; the blocker stops clear() from starting a nested rebuild().
  if (!show && !m_filter->text().isEmpty()) {
    const QSignalBlocker quiet(m_filter);
    m_filter->clear();
  }
}

void SnippetsDialog::rebuild() {
  const std::vector<Snippet> all = m_snippets.getSnippets();
  updateFilterField(all.size());
  // Taken before clear() resets it, so the selection stays near its place: with row 5 selected and
  // three rows left, row 2 becomes current; a previous -1 becomes row 0.
  const int previousRow = m_list->currentRow();
  m_list->clear();
  m_visible.clear();
  for (const Snippet& snippet : all) {
    if (!matches(snippet, m_filter->text())) continue;
    m_visible.push_back(snippet);
    auto* item = new QListWidgetItem(m_list);
    QWidget* row = makeRow(snippet);
    // The item takes the row widget's size, which the height sum below also adds up.
    item->setSizeHint(row->sizeHint());
    m_list->setItemWidget(item, row);
  }
  // Set even while hidden: no snippets at all reads as an empty list, snippets that all fail the
  // filter as no matches.
  m_empty->setText(all.empty() ? tr_("app.snippets.empty") : tr_("app.common.no_matches"));
  m_empty->setHidden(!m_visible.empty());
  m_list->setHidden(m_visible.empty());
  if (!m_visible.empty()) m_list->setCurrentRow(qBound(0, previousRow, m_list->count() - 1));
  int height = 0;
  for (int row = 0; row < m_list->count(); ++row) height += m_list->item(row)->sizeHint().height();
  // Two pixels over the rows' heights: three 40-pixel rows give 122, nine give 362 and are capped
  // at 320 with a scroll bar.
  m_list->setFixedHeight(qMin(height + 2, kMaxListHeight));
  // The dialog shrinks or grows to the new list height.
  adjustSize();
}

QWidget* SnippetsDialog::makeRow(const Snippet& snippet) {
  auto* row = new QWidget();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 4, 4, 4);
  layout->setSpacing(4);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  auto* title = new QLabel(nameOrPreview(snippet), row);
  title->setObjectName(QStringLiteral("title"));
  texts->addWidget(title);
  auto* preview = new QLabel(row);
  preview->setObjectName(QStringLiteral("preview"));
  preview->setFont(AppTheme::smallFont());
  QPalette muted = preview->palette();
  muted.setColor(QPalette::WindowText, AppTheme::current().onSurfaceVariant);
  preview->setPalette(muted);
  // One line, cut with an ellipsis at the row's width.
  preview->setText(QFontMetrics(preview->font()).elidedText(snippet.preview(), Qt::ElideRight, 330));
  preview->setToolTip(snippet.command);
  texts->addWidget(preview);
  layout->addLayout(texts, 1);

  // Guarded, since the queued call below can run after the dialog is deleted.
  QPointer<SnippetsDialog> self(this);
  struct Button {
    const char* name;
    const char* icon;
    const char* tooltip;
    std::function<void(SnippetsDialog&, const Snippet&)> run;
  };
  const Button buttons[] = {
      {"insert", "keyboard-return", "app.snippets.insert", [](SnippetsDialog& d, const Snippet& s) { d.onInsert(s); }},
      {"edit", "pencil", "app.snippets.edit", [](SnippetsDialog& d, const Snippet& s) { d.editSnippet(s); }},
      {"remove", "delete-outline|delete", "app.snippets.remove",
       [](SnippetsDialog& d, const Snippet& s) { d.onRemove(s); }},
  };
  for (const Button& b : buttons) {
    QToolButton* button = makeIconButton(QLatin1String(b.icon), tr_(b.tooltip), 20, row);
    button->setObjectName(QLatin1String(b.name));
    button->setFocusPolicy(Qt::NoFocus);  // the list keeps the keys
    // The snippet is captured by value: the row and its m_visible entry are gone after the next
    // rebuild().
    connect(button, &QToolButton::clicked, this, [self, run = b.run, snippet] {
      // Later: the row goes with the redraw the action may cause.
      QTimer::singleShot(0, self, [self, run, snippet] {
        if (self) run(*self, snippet);
      });
    });
    layout->addWidget(button);
  }
  return row;
}

bool SnippetsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The filter field hands Up and Down to the list, so the rows move while typing.
    if (watched == m_filter && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && m_list->count() > 0) {
      const int step = key->key() == Qt::Key_Up ? -1 : 1;
      m_list->setCurrentRow(qBound(0, m_list->currentRow() + step, m_list->count() - 1));
      return true;
    }
    // Typing in the list goes on in the filter field when there is one.
    if (watched == m_list && !m_filter->isHidden() && !key->text().isEmpty() && key->text()[0].isPrint()) {
      m_filter->setFocus();
      m_filter->insert(key->text());
      return true;
    }
    // Consumed here, so the list view's own handling of the key does not run as well.
    if (watched == m_list && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      insertCurrent();
      return true;
    }
  }
  return AppDialog::eventFilter(watched, event);
}

void SnippetsDialog::insertCurrent() {
  const int row = m_list->currentRow();
  // The bounds check covers no selection (-1) and a row without an entry in m_visible.
  if (row >= 0 && size_t(row) < m_visible.size()) onInsert(m_visible[size_t(row)]);
}

void SnippetsDialog::onInsert(const Snippet& snippet) {
  // A snippet with an empty command answers nothing and leaves the dialog open.
  if (snippet.command.isEmpty()) return;
  m_inserted = snippet;
  closeWith(Result::ok(QStringLiteral("picked")));
}

// Takes the snippet by value so it outlives the row that asked for it across the await.
QCoro::Task<void> SnippetsDialog::editSnippet(Snippet snippet) {
  QPointer<SnippetsDialog> self(this);
  const std::optional<Snippet> edited = co_await SnippetEditDialog::show(this, snippet, m_services.showError);
  // Checked after the await: this dialog may be deleted while the editor is open, and a dismissed
  // editor answers nothing.
  if (!self || !edited) co_return;
  // A save the service refuses is reported with the command-required message and the list is left
  // as it was.
  if (!self->m_snippets.saveSnippet(*edited)) {
    self->m_services.showError(tr_("app.snippets.command_required"));
    co_return;
  }
  // Rebuilt before the notice so the list already shows the saved snippet.
  self->rebuild();
  self->m_services.showSuccess(tr_("app.snippets.saved", edited->label()));
}

void SnippetsDialog::onRemove(const Snippet& snippet) {
  // A failed removal changes nothing and shows no notice.
  if (!m_snippets.removeSnippet(snippet)) return;
  rebuild();
  // The caller's copy of the snippet still gives its name after rebuild() has dropped the row.
  m_services.showSuccess(tr_("app.snippets.removed", nameOrPreview(snippet)));
}

QCoro::Task<std::optional<Snippet>> SnippetsDialog::show(QWidget* context, SnippetService& snippets,
                                                        Services services) {
  QPointer<SnippetsDialog> dialog = new SnippetsDialog(snippets, std::move(services), parentFor(context));
  std::optional<Snippet> inserted;
  // Copied when finished fires, since the dialog is deleted before show() resumes; the reference
  // stays valid because this frame waits below.
  connect(dialog, &QDialog::finished, dialog, [dialog, &inserted] {
    if (dialog) inserted = dialog->inserted();
  });
  const std::optional<Result> value = co_await AppDialog::show(dialog);
  // No result means dismissed; with a result, the answer is whatever onInsert stored.
  if (!value) co_return std::nullopt;
  co_return inserted;
}

}  // namespace pylon
