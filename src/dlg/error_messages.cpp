/*
 * Shows at most one error dialog at a time: a flag on the notice queue marks one as open, and a
 * call that finds it set returns without showing anything.
 */
#include "dlg/error_messages.h"

#include "dlg/app_message_dialog.h"
#include "localization/app_localizations.h"
#include "ui/app_theme.h"
#include "ui/notices.h"

namespace pylon::Utils {

namespace {

// Clears the error dialog's mark however the dialog ends.
struct ErrorDialogMark {
  ErrorDialogMark() { NoticeQueue::instance().setErrorDialogOpen(true); }
  // Runs when the coroutine's frame ends, so the flag clears after the awaited dialog returns.
  ~ErrorDialogMark() { NoticeQueue::instance().setErrorDialogOpen(false); }
  ErrorDialogMark(const ErrorDialogMark&) = delete;
  ErrorDialogMark& operator=(const ErrorDialogMark&) = delete;
};

}  // namespace

void showErrorMessage(const QString& text) { showImportantError(text); }

QCoro::Task<> showImportantError(const QString& text, std::optional<Result> result) {
  // Checked before the mark is made, so a refused call leaves the open dialog's flag untouched.
  if (NoticeQueue::instance().errorDialogOpen()) co_return;
  ErrorDialogMark mark;
  const QString title = AppLocalizations::translate("app.common.error");
  // Blank or whitespace-only text falls back to the generic message, so the dialog never shows an
  // empty body.
  const QString message = text.trimmed().isEmpty() ? AppLocalizations::translate("app.common.error_occurred") : text;
  const QString details = buildErrorDetails(result);
  const std::optional<QColor> color = AppTheme::currentColors().error;
  co_await AppMessageDialog::show(title, message, details, color);
}

}  // namespace pylon::Utils
