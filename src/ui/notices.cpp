/*
 * Shows notices one at a time through a singleton queue, with toasts alongside, on a host window
 * chosen by NoticeHost. enqueue appends to m_pending; when nothing is on screen, showNext turns
 * the front spec into a NoticeBanner. That banner's closeRequested leads to closeCurrent, which
 * deletes it and shows the next one. m_banner is a QPointer, so if the host window dies with the
 * banner on it, a destroyed handler starts the next notice. The Utils functions fill in a spec's
 * title, accent, icon and duration and enqueue it.
 */
#include "ui/notices.h"

#include <QApplication>
#include <algorithm>

#include "localization/app_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "util/logger.h"
#include "util/utils.h"
#include "ui/notice_banner.h"

namespace pylon {

namespace {

// A QPointer, so an installed window that has been destroyed reads as null and window() falls
// back.
QPointer<QWidget>& installedHost() {
  static QPointer<QWidget> host;
  return host;
}

}  // namespace

// ---- NoticeHost --------------------------------------------------------------------------------

void NoticeHost::install(QWidget* window) { installedHost() = window; }

QWidget* NoticeHost::window() {
  if (QWidget* host = installedHost()) return host;
  if (QWidget* active = QApplication::activeWindow()) return active;
  // No window has the focus (as under the offscreen platform): the first visible main window.
  const QWidgetList windows = QApplication::topLevelWidgets();
  // Only windows of exactly Qt::Window type qualify, so dialogs, tool windows and popups are
  // passed over.
  const auto it = std::find_if(windows.begin(), windows.end(), [](QWidget* w) {
    return w->isVisible() && w->windowType() == Qt::Window;
  });
  return it == windows.end() ? nullptr : *it;
}

// ---- NoticeQueue -------------------------------------------------------------------------------

NoticeQueue& NoticeQueue::instance() {
  static NoticeQueue* queue = new NoticeQueue();
  return *queue;
}

void NoticeQueue::enqueue(const NoticeSpec& notice) {
  m_pending.push_back(notice);
  if (!m_banner) {
    showNext();
  } else if (m_current && !m_current->duration) {
    closeCurrent();  // a message without a time limit gives way
  }
}

void NoticeQueue::closeCurrent() {
  if (!m_banner) return;
  NoticeBanner* banner = m_banner;
  // Cleared before deletion, so the showNext call below sees no banner and can show the next
  // notice.
  m_banner = nullptr;
  m_current.reset();
  // Disconnecting keeps the destroyed handler from running showNext a second time when the
  // deferred delete happens.
  banner->disconnect(this);
  // Hidden now, since deleteLater only frees the banner once control returns to the event loop.
  banner->hide();
  banner->deleteLater();
  showNext();
}

void NoticeQueue::showNext() {
  while (!m_banner && !m_pending.empty()) {
    NoticeSpec next = m_pending.front();
    m_pending.pop_front();
    QWidget* host = NoticeHost::window();
    // With no window at all, the notice is logged and dropped, and the loop tries the next one.
    if (!host) {
      Logger::info(QStringLiteral("Notice without a window: %1").arg(next.body));
      continue;
    }
    auto* banner = new NoticeBanner(next, host);
    m_banner = banner;
    m_current = next;
    connect(banner, &NoticeBanner::closeRequested, this, &NoticeQueue::closeCurrent);
    connect(banner, &QObject::destroyed, this, [this] {
      // The host window went away with the notice on it.
      if (m_banner) return;
      m_current.reset();
      showNext();
    });
  }
}

void NoticeQueue::showToast(const QString& text) {
  QWidget* host = NoticeHost::window();
  if (!host) return;
  if (m_toast) {
    m_toast->hide();
    // The old toast is hidden at once and freed later; m_toast then points at the new one.
    m_toast->deleteLater();
  }
  m_toast = new ToastPill(text, m_toastDuration, host);
}

// m_current is reported only while its banner is still alive.
std::optional<NoticeSpec> NoticeQueue::current() const { return m_banner ? m_current : std::nullopt; }

QWidget* NoticeQueue::currentWidget() const { return m_banner; }

QWidget* NoticeQueue::toastWidget() const { return m_toast; }

void NoticeQueue::setDurations(std::chrono::milliseconds notice, std::chrono::milliseconds toast) {
  m_noticeDuration = notice;
  m_toastDuration = toast;
}

// ---- Utils -------------------------------------------------------------------------------------

namespace Utils {

void showNotice(const QString& text) { showNoticeOfKind(NoticeKind::info, text); }

void showSuccessMessage(const QString& text) { showNoticeOfKind(NoticeKind::success, text); }

void showNoticeOfKind(NoticeKind kind, const QString& text) {
  const AppColors colors = AppTheme::currentColors();
  NoticeSpec spec;
  switch (kind) {
    case NoticeKind::success:
      spec.title = AppLocalizations::translate("app.common.success");
      spec.accent = colors.success;
      spec.icon = Icons::checkCircle;
      break;
    case NoticeKind::error:
      spec.title = AppLocalizations::translate("app.common.error");
      spec.accent = colors.error;
      spec.icon = Icons::errorOutline;
      break;
    case NoticeKind::info:
      spec.title = AppLocalizations::translate("app.common.info");
      spec.accent = colors.info;
      spec.icon = Icons::infoOutline;
      break;
  }
  spec.body = !isEmpty(text) ? text : AppLocalizations::translate(kind == NoticeKind::error ? "app.common.error_occurred" : "app.common.done");
  // The duration is read from the queue at the time of the call, so setDurations affects only
  // notices created afterwards.
  spec.duration = NoticeQueue::instance().noticeDuration();
  NoticeQueue::instance().enqueue(spec);
}

void showMessage(const QString& text) {
  NoticeSpec spec;
  spec.title = AppLocalizations::translate("app.common.message");
  spec.body = text.isEmpty() ? AppLocalizations::translate("app.common.done") : text;
  // There is no duration, so this message gives way as soon as another notice is enqueued.
  NoticeQueue::instance().enqueue(spec);
}

void showToast(const QString& text) {
  if (text.isEmpty()) return;
  NoticeQueue::instance().showToast(text);
}

void closeSnackbar() { NoticeQueue::instance().closeCurrent(); }

QString buildErrorDetails(const std::optional<Result>& result) {
  if (!result) return {};
  QStringList lines;
  if (!result->code.isEmpty()) lines << QStringLiteral("code: ") + result->code;
  if (result->data && result->data->is_object()) {
    std::vector<std::string> keys;
    for (const auto& item : result->data->items()) keys.push_back(item.key());
    // Keys are sorted, so the lines come out in the same order whatever order the data object
    // keeps.
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) {
      lines << fromJsonString(key) + QStringLiteral(": ") + jsonText(result->data->at(key));
    }
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace Utils

}  // namespace pylon
