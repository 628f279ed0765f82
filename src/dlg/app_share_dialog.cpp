/*
 * Lists one button per share target, in the order of the row table. Each button closes the dialog
 * first and then acts through the static share(). Copying the link puts the product address on the
 * clipboard. Every other target builds an address with shareUrl(), which carries the
 * percent-encoded product address, and opens it.
 */
#include "dlg/app_share_dialog.h"

#include <QUrl>
#include <QVBoxLayout>

#include "config.h"
#include "dlg/dialog_parts.h"
#include "localization/app_localizations.h"
#include "ui/app_buttons.h"
#include "ui/clipboard_util.h"
#include "ui/link_util.h"
#include "ui/notices.h"

namespace pylon {
namespace {

QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

// Percent-encoding of a URI component: everything but the unreserved characters.
QString encodeComponent(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// One button's data: the target it shares to, the object name, the translation key of its label,
// and its icon name.
struct ShareRow {
  AppShareDialog::Target target;
  const char* name;
  const char* key;
  const char* icon;
};

// The order here is the order of the buttons from top to bottom.
const ShareRow kRows[] = {
    {AppShareDialog::Target::copyLink, "copy_link", "app.share.copy_link", "link-variant"},
    {AppShareDialog::Target::email, "email", "app.share.email", "email-outline"},
    {AppShareDialog::Target::facebook, "facebook", "app.share.facebook", "facebook"},
    {AppShareDialog::Target::linkedin, "linkedin", "app.share.linkedin", "linkedin"},
    {AppShareDialog::Target::x, "x", "app.share.x", "twitter"},
};

}  // namespace

QString AppShareDialog::shareUrl(Target target, const QString& productUrl) {
  // The product address is encoded once and used by every target that builds an address.
  const QString address = encodeComponent(productUrl);
  switch (target) {
    case Target::copyLink:
      // Copying the link opens nothing, so it has no address.
      return {};
    case Target::email:
      // The translated subject is encoded too, so blanks or "&" in it cannot end the subject
      // early.
      return QStringLiteral("mailto:?subject=") + encodeComponent(tr_("app.share.email_subject")) +
             QStringLiteral("&body=") + address;
    case Target::facebook:
      return QStringLiteral("https://www.facebook.com/sharer/sharer.php?u=") + address;
    case Target::linkedin:
      return QStringLiteral("https://www.linkedin.com/sharing/share-offsite/?url=") + address;
    case Target::x:
      return QStringLiteral("https://x.com/intent/tweet?url=") + address;
  }
  // Reached only for a value outside the enumeration, which gives an empty address.
  return {};
}

void AppShareDialog::share(Target target) {
  if (target == Target::copyLink) {
    // The confirmation appears only when the copy succeeded; either way nothing is opened.
    if (ClipboardUtil::copyText(AppConfig::productUrl())) Utils::showSuccessMessage(tr_("app.share.copied"));
    return;
  }
  LinkUtil::open(shareUrl(target, AppConfig::productUrl()));
}

AppShareDialog::AppShareDialog(QWidget* parent) : AppDialog(parent) {
  frame()->setTitle(tr_("app.share.title"));
  QWidget* body = DialogParts::body(320, 2);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);
  for (const ShareRow& row : kRows) {
    QPushButton* button = makeButton(ButtonKind::text, QLatin1String(row.icon), tr_(row.key), body);
    button->setObjectName(QLatin1String(row.name));
    // The lambda holds the target by value. The dialog is dismissed before share() runs, and
    // share() is static, so the action does not rely on the dialog after it closes.
    connect(button, &QPushButton::clicked, this, [this, target = row.target] {
      dismiss();
      share(target);
    });
    // Left-aligned, each text button keeps its own width instead of stretching across the body.
    layout->addWidget(button, 0, Qt::AlignLeft);
  }
  frame()->setContent(body);
  frame()->setDismissLabel(tr_("app.common.close"));
}

QCoro::Task<> AppShareDialog::show(QWidget* context) {
  co_await AppDialog::show(new AppShareDialog(parentFor(context)));
}

}  // namespace pylon
