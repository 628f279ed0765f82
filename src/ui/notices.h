#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include "util/result.h"

namespace pylon {

enum class NoticeKind { info, success, error };

// The window whose bottom edge shows notices and toasts and over which error dialogs open.
// The main window installs itself; until then (or after it is gone) the active window serves.
class NoticeHost {
 public:
  static void install(QWidget* window);
  static QWidget* window();
};

// A button on a notice; pressing it runs the action and closes the notice.
struct NoticeAction {
  QString label;
  QString icon;  // icon name, "" for none
  std::function<void()> run;
};

// What a notice shows.
struct NoticeSpec {
  QString title;
  QString body;
  QString icon;                            // icon name, "" for none
  std::optional<QColor> accent;            // icon colour and tint; none for a plain message
  std::optional<std::chrono::milliseconds> duration;  // none: stays until closed
  std::optional<NoticeAction> action;
};

class NoticeBanner;
class ToastPill;

// Notices appear one at a time at the bottom of the host window: a new one waits until the one
// on screen has gone. A notice without a time limit (a progress message) gives way as soon as
// another notice is waiting, so a run of progress messages never blocks what follows.
// Toasts are separate: a new toast replaces the one on screen.
class NoticeQueue : public QObject {
  Q_OBJECT

 public:
  static NoticeQueue& instance();

  void enqueue(const NoticeSpec& notice);
  // Closes the notice on screen, if any; the next waiting one follows.
  void closeCurrent();
  void showToast(const QString& text);

  // The notice on screen, if any, and how many wait behind it.
  std::optional<NoticeSpec> current() const;
  int pendingCount() const { return int(m_pending.size()); }
  QWidget* currentWidget() const;
  QWidget* toastWidget() const;

  // Shown durations (3 s for notices, 1.5 s for toasts); tests shorten them.
  void setDurations(std::chrono::milliseconds notice, std::chrono::milliseconds toast);
  std::chrono::milliseconds noticeDuration() const { return m_noticeDuration; }

  // The single error dialog's mark.
  bool errorDialogOpen() const { return m_errorDialogOpen; }
  void setErrorDialogOpen(bool open) { m_errorDialogOpen = open; }

 private:
  NoticeQueue() = default;
  void showNext();
  void onBannerGone(NoticeBanner* banner);

  std::deque<NoticeSpec> m_pending;
  QPointer<NoticeBanner> m_banner;
  std::optional<NoticeSpec> m_current;
  QPointer<ToastPill> m_toast;
  std::chrono::milliseconds m_noticeDuration{3000};
  std::chrono::milliseconds m_toastDuration{1500};
  bool m_errorDialogOpen = false;
};

// User notices, from anywhere in the program.
namespace Utils {

void showNotice(const QString& text);          // info notice
void showSuccessMessage(const QString& text);  // success notice
// Title and colour by kind; an empty body reads "app.common.error_occurred" for errors and
// "app.common.done" otherwise. Shown for 3 seconds.
void showNoticeOfKind(NoticeKind kind, const QString& text);
// A plain message notice with no time limit ("app.common.done" when the text is empty).
void showMessage(const QString& text);
// A short toast; nothing happens when the text is empty.
void showToast(const QString& text);
// Closes the notice on screen, if any.
void closeSnackbar();

// The error dialog lives with the dialogs (dlg/error_messages.h).

// "code: <code>" (when there is a code), then one "key: value" line per data entry in
// ascending key order; "" without a result.
QString buildErrorDetails(const std::optional<Result>& result);

}  // namespace Utils

}  // namespace pylon
