#pragma once

#include "dlg/app_dialog.h"

namespace pylon {

// Who made the program and which version runs: logo, version, links, the licences of the
// libraries in the build, the maker's services, and a main button that checks for updates
// (or, while a build is staged, restarts into it).
class AppAboutDialog : public AppDialog {
  Q_OBJECT

 public:
  using AppDialog::show;
  AppAboutDialog(bool updateReady, QWidget* parent = nullptr);

  // "picked" when the main button was pressed; "dismissed" otherwise.
  static QCoro::Task<Result> show(QWidget* context, bool updateReady);
  // "About pylon": the dialog's title and the menu items' label.
  static QString buildLabel();
  // The years of the copyright line: the first release year alone in that year, else the
  // range up to the given year ("2026", "2026-2028").
  static QString copyrightYears(int currentYear);
  static QString copyrightLine(int currentYear);
  // The licences of the libraries this build contains, with the copyright line.
  static QCoro::Task<> showLicenses();
};

}  // namespace pylon
