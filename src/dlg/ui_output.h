#pragma once

#include "util/app_output.h"

namespace pylon {

// Reports in the window: notices for info, success and progress, the error dialog for errors.
// Info, success and error first close the notice on screen (a progress message may be
// waiting there with no time limit); the error's code is not shown.
class UiOutput final : public AppOutput {
 public:
  static const UiOutput& instance();
  void showInfo(const QString& text) const override;
  void showSuccess(const QString& text) const override;
  void showProgress(const QString& text) const override;
  void showError(const QString& text, const QString& code = {}) const override;
};

}  // namespace pylon
