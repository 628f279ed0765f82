#include "widgets/tab_goal_badge.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "localization/app_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"

namespace pylon {

namespace {

constexpr int kGripSize = 14;
constexpr int kGripGap = 4;
constexpr int kPadX = 8;
constexpr int kPadY = 4;
constexpr qreal kRadius = 8;
const QString kGripIcon = QStringLiteral("drag");

// The rounded background of the pill: the theme's surface at the badge's opacity with a thin
// divider-coloured border.
class GoalPill final : public QWidget {
 public:
  explicit GoalPill(QWidget* parent) : QWidget(parent) {}
  int alpha = 255;

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = AppTheme::current();
    QColor fill = theme.surface;
    fill.setAlpha(alpha);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(path, fill);
    p.strokePath(path, QPen(theme.divider(), 1));
  }
};

// The grip: reports each movement while the primary button is held, and the release.
class GoalGrip final : public QWidget {
 public:
  explicit GoalGrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("goal_badge_grip"));
    setFixedSize(kGripSize, kGripSize);
    setCursor(Qt::SizeAllCursor);
  }
  std::function<void(QPoint delta)> onDrag;
  std::function<void()> onRelease;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawPixmap(0, 0, AppIcons::pixmap(kGripIcon, kGripSize, AppTheme::current().onSurfaceVariant,
                                        devicePixelRatioF()));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    m_last = event->globalPosition().toPoint();
    m_pressed = true;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!m_pressed) return;
    const QPoint now = event->globalPosition().toPoint();
    const QPoint delta = now - std::exchange(m_last, now);
    if (!delta.isNull() && onDrag) onDrag(delta);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !std::exchange(m_pressed, false)) return;
    if (onRelease) onRelease();
  }

 private:
  QPoint m_last;
  bool m_pressed = false;
};

// The goal's text: one line, clicked to edit.
class GoalText final : public QLabel {
 public:
  explicit GoalText(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("goal_badge_text"));
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
  }
  std::function<void()> onClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
  }
};

}  // namespace

// The badge covers the whole pane area, as its owner places it, and a mask limited to the
// pill makes every other point of it transparent to the pointer (and to painting), so the
// panes beneath get their clicks as if the badge were not there. Sizing the badge to the pill
// instead would move the placement (distances from the area's edges, limits that depend on
// the area's size) to the owner; with the mask the owner only hands over the area.
TabGoalBadge::TabGoalBadge(const QString& tabId, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("goal_badge_") + tabId);
  auto* pill = new GoalPill(this);
  pill->setToolTip(AppLocalizations::translate(QStringLiteral("app.tab.goal_badge_tooltip")));
  auto* row = new QHBoxLayout(pill);
  row->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
  row->setSpacing(kGripGap);
  auto* grip = new GoalGrip(pill);
  grip->onDrag = [this](QPoint delta) { dragBy(delta); };
  grip->onRelease = [this] { finishDrag(); };
  auto* text = new GoalText(pill);
  text->onClick = [this] {
    if (onTap) onTap();
  };
  row->addWidget(grip);
  row->addWidget(text);
  m_pill = pill;
  m_text = text;
  setFontSize(kDefaultFontSize);
  setBackgroundOpacity(1);
  applyVisibility();
}

bool TabGoalBadge::shouldShow(const QString& goal) { return !goal.trimmed().isEmpty(); }

void TabGoalBadge::setGoal(const QString& goal) {
  m_goal = goal.trimmed();
  relayout();
  applyVisibility();
}

void TabGoalBadge::setSavedPosition(double right, double top) {
  const bool changed = right != m_savedRight || top != m_savedTop;
  m_savedRight = right;
  m_savedTop = top;
  if (changed) seedFromInputs();
}

void TabGoalBadge::setBackgroundOpacity(double opacity) {
  m_opacity = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
  static_cast<GoalPill*>(m_pill)->alpha = backgroundAlpha();
  m_pill->update();
}

void TabGoalBadge::setFontSize(double size) {
  m_fontSize = size > 0 ? size : kDefaultFontSize;
  QFont font = AppTheme::smallFont();
  font.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
  m_text->setFont(font);
  relayout();
}

void TabGoalBadge::seedFromInputs() {
  m_seeded = true;
  if (m_savedRight < 0 || m_savedTop < 0) {
    m_right = m_top = kDefaultOffset;
  } else {
    m_right = m_savedRight;
    m_top = m_savedTop;
  }
  relayout();
}

int TabGoalBadge::backgroundAlpha() const { return int(std::lround(m_opacity * 255)); }

QRect TabGoalBadge::pillRect() const { return m_pill->geometry(); }

void TabGoalBadge::setVisible(bool visible) {
  m_ownerVisible = visible;
  applyVisibility();
}

void TabGoalBadge::applyVisibility() { QWidget::setVisible(m_ownerVisible && shouldShow(m_goal)); }

void TabGoalBadge::showEvent(QShowEvent* event) {
  if (!m_seeded) seedFromInputs();
  QWidget::showEvent(event);
}

void TabGoalBadge::resizeEvent(QResizeEvent*) { relayout(); }

void TabGoalBadge::relayout() {
  // The text is cut to what is left of the row after the grip.
  const int textRoom = kMaxRowWidth - kGripSize - kGripGap;
  const QString shown = QFontMetrics(m_text->font()).elidedText(m_goal, Qt::ElideRight, textRoom);
  if (m_text->text() != shown) m_text->setText(shown);
  m_pill->layout()->activate();
  const QSize size = m_pill->sizeHint();

  // Drawn at least kKeepInside pixels inside the area (when the area is larger than that).
  const int w = width(), h = height();
  double right = std::max(0.0, m_right);
  if (w - kKeepInside > 0) right = std::min(right, double(w - kKeepInside));
  double top = std::max(0.0, m_top);
  if (h - kKeepInside > 0) top = std::min(top, double(h - kKeepInside));
  const QRect pill(w - int(std::lround(right)) - size.width(), int(std::lround(top)), size.width(), size.height());
  m_pill->setGeometry(pill);
  setMask(QRegion(pill));
}

void TabGoalBadge::dragBy(QPoint delta) {
  m_right -= delta.x();
  m_top += delta.y();
  relayout();
}

void TabGoalBadge::finishDrag() {
  if (onMoved) onMoved(m_right, m_top);
}

}  // namespace pylon
