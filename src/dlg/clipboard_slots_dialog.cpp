/*
 * Lists every clipboard slot as a row with a preview and paste, copy and clear buttons, which are
 * enabled only when the slot has content. rebuild() throws the rows away and makes them again from
 * ClipboardUtil. It runs on construction and after each successful clear. Button actions are
 * deferred to the event loop and checked against a guarded pointer, because the action can destroy
 * the row that holds the clicked button. Paste closes the dialog, and the static show() turns its
 * answer into the slot index.
 */
#include "dlg/clipboard_slots_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "dlg/dialog_parts.h"
#include "localization/app_localizations.h"
#include "ui/app_buttons.h"
#include "ui/clipboard_util.h"
#include "ui/notices.h"
#include "ui/ui_helpers.h"

namespace pylon {

namespace {
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
// Slot labels count from one: index 0 is shown as slot 1.
QString trSlot(const char* key, int index) {
  return AppLocalizations::translate(QLatin1String(key), Json{{"n", index + 1}});
}
// How many characters of a slot the preview asks for, before it is cut to a width.
constexpr int kDialogPreviewLength = 48;
}  // namespace

ClipboardSlotsDialog::ClipboardSlotsDialog(QWidget* parent) : AppDialog(parent) {
  frame()->setTitle(tr_("app.clipboard.manage"));
  QWidget* body = DialogParts::body(420, 8);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);
  m_rows = new QWidget(body);
  m_rowsLayout = new QVBoxLayout(m_rows);
  m_rowsLayout->setContentsMargins(0, 0, 0, 0);
  m_rowsLayout->setSpacing(0);
  layout->addWidget(m_rows);
  frame()->setContent(body);
  frame()->setDismissLabel(tr_("app.common.close"));
  // Focus starts on Close rather than on a slot button.
  setInitialFocus(frame()->dismissButton());
  rebuild();
}

void ClipboardSlotsDialog::rebuild() {
  // The previous rows are removed first, so rebuilding after a clear does not stack a second set
  // of rows.
  Utils::clearLayout(m_rowsLayout);
  QPointer<ClipboardSlotsDialog> self(this);
  // One row for each of ClipboardUtil::kSlotCount slots, in index order.
  for (int i = 0; i < ClipboardUtil::kSlotCount; ++i) {
    auto* row = new QWidget(m_rows);
    // Rows are named "slot1", "slot2" and so on, and button() finds them by these names.
    row->setObjectName(QStringLiteral("slot%1").arg(i + 1));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);
    auto* number = new QLabel(trSlot("app.clipboard.slot", i), row);
    number->setFixedWidth(56);
    layout->addWidget(number);
    const bool full = ClipboardUtil::slotHasContent(i);
    auto* preview = new QLabel(row);
    preview->setObjectName(QStringLiteral("preview"));
    // An empty slot shows the translated "empty" text instead of a preview.
    const QString text = full ? ClipboardUtil::slotPreview(i, kDialogPreviewLength) : tr_("app.clipboard.empty");
    // The preview text is cut with an ellipsis to 250 pixels in the label's font, so long text
    // cannot widen the row.
    preview->setText(QFontMetrics(preview->font()).elidedText(text, Qt::ElideRight, 250));
    layout->addWidget(preview, 1);
    // Each button's object name, icon, tooltip key and the member function it runs with the row's
    // index.
    struct Button {
      const char* name;
      const char* icon;
      const char* tooltip;
      void (ClipboardSlotsDialog::*run)(int);
    };
    const Button buttons[] = {
        {"paste", "content-paste", "app.clipboard.paste_into_terminal", &ClipboardSlotsDialog::onPaste},
        {"copy", "content-copy", "app.clipboard.copy_to_system", &ClipboardSlotsDialog::copySlotToSystem},
        {"clear", "close", "app.clipboard.clear_slot", &ClipboardSlotsDialog::onClear},
    };
    for (const Button& b : buttons) {
      QToolButton* button = makeIconButton(QLatin1String(b.icon), tr_(b.tooltip), 20, row);
      button->setObjectName(QLatin1String(b.name));
      // Every button on an empty slot is disabled, so only full slots can be pasted, copied or
      // cleared.
      button->setEnabled(full);
      connect(button, &QToolButton::clicked, this, [self, run = b.run, i] {
        // Later: the row goes with the redraw the action may cause.
        QTimer::singleShot(0, self, [self, run, i] {
          // The dialog may have been destroyed before the deferred call runs, so the call happens
          // only while it still exists.
          if (self) ((*self).*run)(i);
        });
      });
      layout->addWidget(button);
    }
    m_rowsLayout->addWidget(row);
  }
  // The dialog resizes to fit the new rows.
  adjustSize();
}

QToolButton* ClipboardSlotsDialog::button(int index, const char* name) const {
  QWidget* row = m_rows->findChild<QWidget*>(QStringLiteral("slot%1").arg(index + 1));
  // Null when no row or no button has that name, for example an index past the last slot.
  return row ? row->findChild<QToolButton*>(QLatin1String(name)) : nullptr;
}

void ClipboardSlotsDialog::onPaste(int index) {
  // The slot is read again, so a slot emptied since the rows were built answers nothing.
  if (ClipboardUtil::readSlot(index).isEmpty()) return;
  // The answer carries the zero-based slot index, which show() hands back.
  closeWith(Result::ok(QStringLiteral("picked"), Json{{"value", index}}));
}

void ClipboardSlotsDialog::copySlotToSystem(int index) {
  if (ClipboardUtil::copyText(ClipboardUtil::readSlot(index))) Utils::showToast(tr_("app.common.copied_to_clipboard"));
}

void ClipboardSlotsDialog::onClear(int index) {
  // A clear that fails changes nothing and shows no toast.
  if (!ClipboardUtil::clearSlot(index)) return;
  // This destroys the clicked row, which is why button actions run through a queued call.
  rebuild();
  Utils::showToast(trSlot("app.clipboard.cleared_slot", index));
}

QCoro::Task<std::optional<int>> ClipboardSlotsDialog::show(QWidget* context) {
  auto* dialog = new ClipboardSlotsDialog(parentFor(context));
  const std::optional<Result> value = co_await AppDialog::show(dialog);
  // Dismissing the dialog, or an answer whose value is not an integer, gives no slot.
  if (!value || !value->get("value").is_number_integer()) co_return std::nullopt;
  co_return value->get("value").get<int>();
}

}  // namespace pylon
