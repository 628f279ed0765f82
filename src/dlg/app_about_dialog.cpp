#include "dlg/app_about_dialog.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include "config.h"
#include "dlg/app_message_dialog.h"
#include "dlg/dialog_parts.h"
#include "localization/app_localizations.h"
#include "ui/app_buttons.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/link_util.h"
#include "util/clock.h"
#include "util/utils.h"

namespace pylon {
namespace {

constexpr int kFirstYear = 2026;

// Shorthand for translating a key that takes no parameters.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

// The program's icon on a rounded square in the primary container colour.
QLabel* logoBadge(QWidget* parent) {
  auto* badge = new QLabel(parent);
  badge->setObjectName(QStringLiteral("logo"));
  badge->setFixedSize(64, 64);
  badge->setAlignment(Qt::AlignCenter);
  const AppTheme& theme = AppTheme::current();
  // The selector matches the object name set above; renaming the label would drop the background
  // and rounding.
  badge->setStyleSheet(QStringLiteral("QLabel#logo { background: %1; border-radius: 14px; }")
                           .arg(AppTheme::cssColor(theme.primaryContainer)));
  // Without a parent the pixmap is rendered for a ratio of 1.0.
  const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
  QPixmap logo = AppIcons::readPng(QStringLiteral(":/assets/pylon.png"));
  // A missing or unreadable bundled image falls back to the generic console icon, tinted to
  // contrast with the badge background.
  if (logo.isNull()) {
    logo = AppIcons::pixmap(QStringLiteral("console"), 40, theme.onPrimaryContainer, dpr);
  } else {
    // Scaled to 48 logical pixels times the ratio, then tagged with the ratio so it draws at 48
    // logical pixels; at a ratio of 2 that is a 96-pixel image.
    logo = logo.scaled(QSize(48, 48) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    logo.setDevicePixelRatio(dpr);
  }
  badge->setPixmap(logo);
  return badge;
}

QLabel* linkLabel(const QString& address, QWidget* parent) {
  // The escaped address serves as both the link target and its visible text; activating it hands
  // that target to LinkUtil::open.
  auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()), parent);
  link->setObjectName(QStringLiteral("website"));
  link->setTextFormat(Qt::RichText);
  // A rich-text label emits linkActivated only when link interaction is enabled; here both mouse
  // and keyboard can follow it.
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  link->setCursor(Qt::PointingHandCursor);
  QObject::connect(link, &QLabel::linkActivated, link, [](const QString& url) { LinkUtil::open(url); });
  return link;
}

QWidget* servicesBox(QWidget* parent) {
  QFrame* box = DialogParts::borderedBox(parent);
  box->setObjectName(QStringLiteral("services"));
  // Relies on borderedBox giving the frame a vertical box layout; the cast yields null for any
  // other layout.
  auto* layout = qobject_cast<QVBoxLayout*>(box->layout());
  auto* heading = new QLabel(tr_("app.about.services_title"), box);
  QFont font = heading->font();
  font.setWeight(QFont::DemiBold);
  heading->setFont(font);
  layout->addWidget(heading);
  auto* body = new QLabel(tr_("app.about.services_body"), box);
  body->setWordWrap(true);
  layout->addWidget(body);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  QPushButton* contact =
      makeButton(ButtonKind::outlined, QStringLiteral("email-outline"), tr_("app.about.services_cta"), box);
  contact->setObjectName(QStringLiteral("contact"));
  // The button is the connection's context, so the handler goes away with it.
  QObject::connect(contact, &QPushButton::clicked, contact, [] { LinkUtil::open(AppConfig::contactUrl()); });
  QPushButton* services = makeButton(ButtonKind::text, Icons::openInNew, tr_("app.about.services_link"), box);
  services->setObjectName(QStringLiteral("services_link"));
  QObject::connect(services, &QPushButton::clicked, services,
                   [] { LinkUtil::open(AppConfig::servicesUrl()); });
  row->addWidget(contact);
  row->addWidget(services);
  row->addStretch(1);
  layout->addLayout(row);
  return box;
}

}  // namespace

QString AppAboutDialog::buildLabel() {
  return AppLocalizations::translate(QStringLiteral("app.menu.about"),
                                     Json{{"app", AppConfig::appName().toStdString()}});
}

QString AppAboutDialog::copyrightYears(int currentYear) {
  // Any year at or before kFirstYear, including a clock set in the past, gives that single year;
  // later years give the range up to the given year.
  if (currentYear <= kFirstYear) return QString::number(kFirstYear);
  return QStringLiteral("%1-%2").arg(kFirstYear).arg(currentYear);
}

QString AppAboutDialog::copyrightLine(int currentYear) {
  return QStringLiteral("© %1 %2").arg(copyrightYears(currentYear), AppConfig::authorCredit());
}

AppAboutDialog::AppAboutDialog(bool updateReady, QWidget* parent) : AppDialog(parent) {
  frame()->setTitle(buildLabel());
  // Read once while building, so a dialog left open across a year change keeps the old range.
  const QString copyright = copyrightLine(Clock::now().date().year());

  QWidget* body = DialogParts::body(420, 10);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);

  auto* identity = new QHBoxLayout();
  identity->setSpacing(14);
  identity->addWidget(logoBadge(body));
  auto* names = new QVBoxLayout();
  names->setSpacing(2);
  auto* name = new QLabel(AppConfig::appName(), body);
  name->setFont(AppTheme::titleFont());
  auto* version =
      new QLabel(AppLocalizations::translate(QStringLiteral("app.about.version"),
                                             Json{{"version", AppConfig::version().toStdString()}}),
                 body);
  version->setObjectName(QStringLiteral("version"));
  names->addStretch(1);
  names->addWidget(name);
  names->addWidget(version);
  names->addStretch(1);
  identity->addLayout(names, 1);
  layout->addLayout(identity);

  auto* tagline = new QLabel(tr_("app.about.tagline"), body);
  tagline->setWordWrap(true);
  layout->addWidget(tagline);
  layout->addWidget(DialogParts::smallText(
      AppLocalizations::translate(QStringLiteral("app.about.built_by"),
                                  Json{{"author", AppConfig::authorCredit().toStdString()}}),
      body));
  layout->addWidget(linkLabel(AppConfig::productUrl(), body));
  QLabel* copyrightLabel = DialogParts::smallText(copyright, body);
  copyrightLabel->setObjectName(QStringLiteral("copyright"));
  layout->addWidget(copyrightLabel);

  QPushButton* licenses = makeButton(ButtonKind::text, QStringLiteral("file-document-outline|file-document"),
                                     tr_("app.about.licenses"), body);
  licenses->setObjectName(QStringLiteral("licenses"));
  connect(licenses, &QPushButton::clicked, this, [] { showLicenses(); });
  layout->addWidget(licenses, 0, Qt::AlignLeft);
  layout->addWidget(servicesBox(body));
  frame()->setContent(body);

  QPushButton* main = updateReady ? makeButton(ButtonKind::filled, QStringLiteral("restart|reload"),
                                               tr_("app.update.restart_ready"))
                                  : makeButton(ButtonKind::filled, QStringLiteral("update|cloud-download"),
                                               tr_("app.settings.check_updates"));
  main->setObjectName(QStringLiteral("main_action"));
  // Both labels give the same "picked" result; the caller tells restart from update check by the
  // updateReady flag it passed in.
  connect(main, &QPushButton::clicked, this, [this] { closeWith(Result::ok(QStringLiteral("picked"))); });
  frame()->setActions({main});
  frame()->setDismissLabel(tr_("app.common.close"));
}

QCoro::Task<Result> AppAboutDialog::show(QWidget* context, bool updateReady) {
  // Parented through parentFor(context) rather than to context directly; the awaited result is
  // passed on unchanged.
  co_return co_await AppDialog::showResult(new AppAboutDialog(updateReady, parentFor(context)));
}

QCoro::Task<> AppAboutDialog::showLicenses() {
  static const char* const kLibraries =
      "Qt 6 — GNU LGPL v3 (https://www.qt.io/licensing)\n"
      "QCoro — MIT\n"
      "nlohmann/json — MIT\n"
      "libarchive — BSD 2-Clause\n"
      "utf8proc — MIT\n"
      "Material Design Icons font — Apache 2.0 / SIL OFL 1.1";
  co_await AppMessageDialog::show(
      tr_("app.about.licenses"),
      QStringLiteral("%1 %2\n%3")
          .arg(AppConfig::appName(), AppConfig::version(), copyrightLine(Clock::now().date().year())),
      QString::fromUtf8(kLibraries), std::nullopt);
}

}  // namespace pylon
