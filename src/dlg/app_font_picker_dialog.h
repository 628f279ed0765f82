#pragma once

#include "dlg/app_list_picker_dialog.h"

namespace pylon {

// The list picker over the usual monospace families, each drawn in its own font.
class AppFontPickerDialog {
 public:
  static QList<PickerItem> buildItems();
  // The list picker's options: "app.style.pick_font", the current family checked, a reset button.
  static AppListPickerDialog::Options options(const QString& currentValue);
  static QCoro::Task<Result> show(QWidget* context, const QString& currentValue);
};

}  // namespace pylon
