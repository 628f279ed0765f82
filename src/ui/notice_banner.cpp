/*
 * Builds the two floating widgets the notice queue puts on a host window, both bottom-centred and
 * re-placed by an event filter on every host resize. The banner is a card with title, body, an
 * optional action and a close button. It closes only by emitting closeRequested and leaves its
 * deletion to whoever listens. The toast is a dark pill that fades in, holds, fades out and then
 * deletes itself, so it owns its own lifetime through its fade animation.
 */
#include "ui/notice_banner.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "localization/app_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/app_buttons.h"

namespace pylon {

namespace {

constexpr int kMargin = 16;         // from the host's edges
constexpr int kMaxNoticeWidth = 560;
constexpr int kToastMaxWidth = 260;
constexpr int kToastBottom = 48;
constexpr int kToastFadeMs = 200;

// Mixes `over` into `under` at alpha/255 and returns an opaque colour; red over white at alpha 30
// gives red 255 and green 255*(1-30/255)=225.
QColor blend(const QColor& over, int alpha, const QColor& under) {
  const double a = alpha / 255.0;
  return QColor(qRound(under.red() * (1 - a) + over.red() * a), qRound(under.green() * (1 - a) + over.green() * a),
                qRound(under.blue() * (1 - a) + over.blue() * a));
}

void setTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

}  // namespace

// ---- NoticeBanner ------------------------------------------------------------------------------

NoticeBanner::NoticeBanner(const NoticeSpec& spec, QWidget* host)
    : QWidget(host), m_title(new QLabel(spec.title, this)), m_body(new QLabel(spec.body, this)) {
  setObjectName(QStringLiteral("notice"));
  const AppTheme& theme = AppTheme::current();
  // The accent only tints the card lightly (30 of 255) over the surface colour, so the text can
  // stay in theme.onSurface.
  m_background = spec.accent ? blend(*spec.accent, 30, theme.surface) : theme.surface;

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 12, 10, 12);
  row->setSpacing(12);
  if (!spec.icon.isEmpty()) {
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcons::pixmap(spec.icon, 20, spec.accent.value_or(theme.onSurface), devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
  }
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  QFont titleFont = AppTheme::bodyFont();
  titleFont.setPixelSize(16);
  titleFont.setWeight(QFont::ExtraBold);
  m_title->setFont(titleFont);
  m_title->setObjectName(QStringLiteral("noticeTitle"));
  QFont bodyFont = AppTheme::bodyFont();
  bodyFont.setWeight(QFont::Light);
  m_body->setFont(bodyFont);
  m_body->setObjectName(QStringLiteral("noticeBody"));
  m_body->setWordWrap(true);
  m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setTextColor(m_title, theme.onSurface);
  setTextColor(m_body, theme.onSurface);
  column->addWidget(m_title);
  column->addWidget(m_body);
  row->addLayout(column, 1);
  if (spec.action) {
    auto* action = makeButton(ButtonKind::text, spec.action->icon, spec.action->label, this);
    action->setObjectName(QStringLiteral("noticeAction"));
    // The action runs before the close is asked for, and the close is asked for even when the
    // action has no function.
    connect(action, &QPushButton::clicked, this, [this, run = spec.action->run] {
      if (run) run();
      Q_EMIT closeRequested();
    });
    row->addWidget(action, 0, Qt::AlignVCenter);
  }
  auto* close = makeIconButton(Icons::close, AppLocalizations::translate(QStringLiteral("app.common.close")), 16, this);
  close->setObjectName(QStringLiteral("noticeClose"));
  connect(close, &QToolButton::clicked, this, &NoticeBanner::closeRequested);
  row->addWidget(close, 0, Qt::AlignTop);

  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, theme.isDark ? 140 : 60));
  setGraphicsEffect(shadow);

  // Without a duration no timer starts, and the banner stays until its close button or the queue
  // closes it.
  if (spec.duration) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(*spec.duration);
    connect(&m_timer, &QTimer::timeout, this, &NoticeBanner::closeRequested);
    m_timer.start();
  }
  host->installEventFilter(this);
  place();
  raise();
  show();
}

void NoticeBanner::place() {
  QWidget* host = parentWidget();
  if (!host) return;
  // The width is the host width less both margins, capped at 560 and never under 120. A 400-pixel
  // host gives 368 at x 16; a 100-pixel host still gives 120.
  const int width = qMax(120, qMin(host->width() - 2 * kMargin, kMaxNoticeWidth));
  // The height comes from the layout at that width, so the wrapped body gets the lines it needs.
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
  setGeometry((host->width() - width) / 2, host->height() - height - kMargin, width, height);
}

void NoticeBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(AppTheme::current().outlineVariant, 1));
  painter.setBrush(m_background);
  // Shrinking by half a pixel puts the 1-pixel outline on pixel centres, so it is drawn whole
  // inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
}

bool NoticeBanner::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  // The base result is returned, so the host still receives its resize.
  return QWidget::eventFilter(watched, event);
}

// ---- ToastPill ---------------------------------------------------------------------------------

ToastPill::ToastPill(const QString& text, std::chrono::milliseconds duration, QWidget* host)
    : QWidget(host), m_label(new QLabel(text, this)) {
  setObjectName(QStringLiteral("toast"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 10, 16, 10);
  m_label->setAlignment(Qt::AlignCenter);
  m_label->setWordWrap(true);
  m_label->setFont(AppTheme::bodyFont());
  setTextColor(m_label, Qt::white);
  layout->addWidget(m_label);

  auto* opacity = new QGraphicsOpacityEffect(this);
  opacity->setOpacity(0.0);
  setGraphicsEffect(opacity);

  host->installEventFilter(this);
  place();
  raise();
  show();
  fade(1.0);
  // The wait includes the 200 ms fade-in, so the text is fully shown for `duration`. With 1500 ms
  // it starts to leave at 1700 ms and is gone at 1900 ms.
  QTimer::singleShot(duration + std::chrono::milliseconds(kToastFadeMs), this, &ToastPill::dismiss);
}

void ToastPill::dismiss() {
  // m_leaving stops a second dismiss, such as the timer after a manual one, from starting another
  // fade-out.
  if (m_leaving) return;
  m_leaving = true;
  fade(0.0);
}

void ToastPill::fade(qreal to) {
  // The cast relies on the constructor having set a QGraphicsOpacityEffect as this widget's
  // effect.
  auto* effect = static_cast<QGraphicsOpacityEffect*>(graphicsEffect());
  auto* animation = new QPropertyAnimation(effect, "opacity", this);
  animation->setDuration(kToastFadeMs);
  animation->setEndValue(to);
  // Only the fade-out ends in deletion; the animation itself is freed when it stops either way.
  if (to == 0.0) connect(animation, &QPropertyAnimation::finished, this, &QObject::deleteLater);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastPill::place() {
  QWidget* host = parentWidget();
  if (!host) return;
  const int textWidth = m_label->fontMetrics().horizontalAdvance(m_label->text());
  // 32 covers the layout's 16-pixel side margins and 2 more keep the text from wrapping at its
  // exact width. A 100-pixel text gives 134; longer text wraps at 260.
  const int width = qMin(kToastMaxWidth, textWidth + 32 + 2);
  const int height = layout()->totalHeightForWidth(width);
  setGeometry((host->width() - width) / 2, host->height() - kToastBottom - height, width, height);
}

void ToastPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(0xFF303030));
  painter.drawRoundedRect(rect(), 8, 8);
}

bool ToastPill::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace pylon
