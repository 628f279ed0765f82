#pragma once

#include "dlg/app_dialog.h"

namespace pylon {

// A message with optional copyable details (error reports). Copy puts the message, or the
// message, a blank line and the details, on the clipboard and leaves the dialog open.
class AppMessageDialog : public AppDialog {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    QString message;
    QString details;              // "" for none
    std::optional<QColor> color;  // title colour
  };

  AppMessageDialog(const Options& options, QWidget* parent = nullptr);

  using AppDialog::show;
  // Opens over the notice host's window and completes when the dialog is closed.
  static QCoro::Task<> show(const QString& title, const QString& message, const QString& details,
                            std::optional<QColor> color);

  // What Copy puts on the clipboard.
  QString copyText() const;

 private:
  void copy();

  Options m_options;
};

}  // namespace pylon
