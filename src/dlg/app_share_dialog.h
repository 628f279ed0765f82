#pragma once

#include "dlg/app_dialog.h"

namespace pylon {

// Sends the product's web address: to the clipboard, by e-mail or to a social network.
// Choosing a row acts and closes the dialog.
class AppShareDialog : public AppDialog {
  Q_OBJECT

 public:
  using AppDialog::show;
  enum class Target { copyLink, email, facebook, linkedin, x };

  explicit AppShareDialog(QWidget* parent = nullptr);
  static QCoro::Task<> show(QWidget* context);

  // The address a row opens ("" for copyLink): the product address percent-encoded as a URI
  // component (spaces as %20, never "+").
  static QString shareUrl(Target target, const QString& productUrl);
  // Copies or opens, as the row says.
  static void share(Target target);
};

}  // namespace pylon
