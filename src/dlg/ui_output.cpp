/*
 * Routes user-facing messages to the notice helpers through one shared constant instance. Every
 * kind except progress first closes the open snackbar, and showError ignores its second argument.
 */
#include "dlg/ui_output.h"

#include "dlg/error_messages.h"
#include "ui/notices.h"

namespace pylon {

const UiOutput& UiOutput::instance() {
  static const UiOutput output;
  return output;
}

void UiOutput::showInfo(const QString& text) const {
  Utils::closeSnackbar();
  Utils::showNotice(text);
}

void UiOutput::showSuccess(const QString& text) const {
  Utils::closeSnackbar();
  Utils::showSuccessMessage(text);
}

void UiOutput::showProgress(const QString& text) const { Utils::showMessage(text); }

void UiOutput::showError(const QString& text, const QString&) const {
  Utils::closeSnackbar();
  Utils::showErrorMessage(text);
}

}  // namespace pylon
