#pragma once

#include "dlg/app_dialog.h"

namespace pylon {

// A question with a confirm button and, optionally, a link that opens in the browser and leaves
// the dialog open. Only the confirm button answers yes.
class AppConfirmDialog : public AppDialog {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    QString message;
    QString confirmLabel;
    QString confirmIcon;   // icon name
    QString dismissLabel;  // "" reads "app.common.cancel"
    QString linkLabel;     // the link shows only with both a label and an address
    QString linkUrl;
  };

  AppConfirmDialog(const Options& options, QWidget* parent = nullptr);

  using AppDialog::show;
  // True only when the confirm button was pressed.
  static QCoro::Task<bool> show(QWidget* context, const Options& options);
};

}  // namespace pylon
