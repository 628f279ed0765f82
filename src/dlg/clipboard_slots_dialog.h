#pragma once

#include <functional>
#include <optional>

#include "dlg/app_dialog.h"

class QVBoxLayout;
class QToolButton;

namespace pylon {

// The four clipboard slots, one row each: the slot's number, its preview and three buttons
// (paste into the terminal, copy to the system clipboard, clear) that work only on a slot
// with content. Pasting closes the dialog and answers the slot's index: the window types its
// text into the pane the dialog was opened for.
class ClipboardSlotsDialog : public AppDialog {
  Q_OBJECT

 public:
  explicit ClipboardSlotsDialog(QWidget* parent = nullptr);

  using AppDialog::show;
  // The slot to paste, or none.
  static QCoro::Task<std::optional<int>> show(QWidget* context);

  void rebuild() override;
  void onPaste(int index);
  void copySlotToSystem(int index);
  void onClear(int index);

  QToolButton* button(int index, const char* name) const;

 private:
  QWidget* m_rows;
  QVBoxLayout* m_rowsLayout;
};

}  // namespace pylon
