/*
 * Opens an address through a replaceable function that defaults to QDesktopServices::openUrl. When
 * the address does not parse strictly, has no scheme, or the opener reports failure, it logs the
 * address and queues a notice whose button copies it.
 */
#include "ui/link_util.h"

#include <QDesktopServices>

#include "localization/app_localizations.h"
#include "ui/app_icons.h"
#include "ui/clipboard_util.h"
#include "util/logger.h"
#include "ui/notices.h"

namespace pylon::LinkUtil {

namespace {

bool systemOpen(const QUrl& url) { return QDesktopServices::openUrl(url); }

// A function-local static, so the opener exists from first use and tests can swap it without
// touching open().
std::function<bool(const QUrl&)>& opener() {
  static std::function<bool(const QUrl&)> open = systemOpen;
  return open;
}

void showAddressToCopy(const QString& address) {
  NoticeSpec notice;
  notice.title = AppLocalizations::translate(QStringLiteral("app.link.open_failed"));
  notice.body = address;
  notice.icon = Icons::openInNew;
  // The address is captured by value, so the copy button still works after this function has
  // returned.
  notice.action = NoticeAction{AppLocalizations::translate(QStringLiteral("app.common.copy")), Icons::copy, [address] {
                                 if (ClipboardUtil::copyText(address)) {
                                   Utils::showToast(AppLocalizations::translate(QStringLiteral("app.common.copied_to_clipboard")));
                                 }
                               }};
  NoticeQueue::instance().enqueue(notice);
}

}  // namespace

bool open(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  // A scheme is required, so a bare word such as "example" never reaches the opener.
  if (url.isValid() && !url.scheme().isEmpty() && opener()(url)) return true;
  Logger::info(QStringLiteral("Could not open %1").arg(address));
  showAddressToCopy(address);
  return false;
}

void setOpenerForTest(std::function<bool(const QUrl&)> replacement) {
  opener() = replacement ? std::move(replacement) : systemOpen;
}

}  // namespace pylon::LinkUtil
