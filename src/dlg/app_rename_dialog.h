#pragma once

#include "dlg/app_dialog.h"

namespace pylon {

class AppTextField;

// One line of text (renaming, a single setting). OK and Enter answer "picked" with the text
// trimmed, which may be empty.
class AppRenameDialog : public AppDialog {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    QString initialValue;
    QString hint;
    QString description;  // small text above the field, "" for none
  };

  AppRenameDialog(const Options& options, QWidget* parent = nullptr);

  AppTextField* field() const { return m_field; }

  using AppDialog::show;
  static QCoro::Task<Result> show(QWidget* context, const Options& options);

 private:
  void submit();

  AppTextField* m_field;
};

}  // namespace pylon
