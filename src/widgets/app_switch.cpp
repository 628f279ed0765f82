/*
 * Paints an on/off switch itself: a rounded track inset by room for a focus ring, and a round knob
 * that sits small at the left when off and larger at the right when on. The state is
 * QAbstractButton's checked flag, so clicks and Space toggle it through the base class, and each
 * paint reads the theme colours afresh.
 */
#include "widgets/app_switch.h"

#include <QPainter>

#include "ui/app_theme.h"

namespace pylon {

namespace {
constexpr int kTrackWidth = 40;
constexpr int kTrackHeight = 22;
constexpr int kKnobInset = 3;
constexpr int kFocusRing = 3;  // room around the track for the focus ring
}  // namespace

AppSwitch::AppSwitch(bool on, QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setChecked(on);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// 46 by 28: the 40 by 22 track plus 3 pixels of ring room on each side.
QSize AppSwitch::sizeHint() const { return {kTrackWidth + 2 * kFocusRing, kTrackHeight + 2 * kFocusRing}; }

// The whole widget rectangle counts as the button, including the ring margin.
bool AppSwitch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void AppSwitch::paintEvent(QPaintEvent*) {
  const AppTheme& theme = AppTheme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(kFocusRing, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
  const qreal radius = kTrackHeight / 2.0;
  const bool on = isChecked();

  if (hasFocus()) {
    p.setPen(QPen(theme.colors.info, 2));
    p.setBrush(Qt::NoBrush);
    // The ring sits 2 pixels outside the track, inside the 3-pixel margin kept for it.
    p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
  }
  QColor fill = on ? theme.primary : theme.surfaceContainerHighest;
  QColor border = on ? theme.primary : theme.outline;
  QColor knob = on ? theme.onPrimary : theme.outline;
  if (!isEnabled()) {
    fill = theme.disabled();
    border = theme.disabled();
    knob = theme.surface;
  }
  p.setPen(QPen(border, 1.5));
  p.setBrush(fill);
  // Inset by half the 1.5 pen width so the stroke stays inside the track rectangle.
  p.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);

  // The knob: larger while on, as switches of the platform's own settings draw it.
  const qreal knobSize = on ? kTrackHeight - 2 * kKnobInset : kTrackHeight - 2 * kKnobInset - 4;
  // Knob is 16 when on and 12 when off; on, it sits 3 from the right end, and off, 5 from the left
  // (the inset plus 2), which centres the smaller knob vertically as well (22 - 12 = 10, 5 each
  // side).
  const qreal x = on ? track.right() - kKnobInset - knobSize : track.left() + kKnobInset + 2;
  const QRectF knobRect(x, track.center().y() - knobSize / 2, knobSize, knobSize);
  p.setPen(Qt::NoPen);
  p.setBrush(knob);
  p.drawEllipse(knobRect);
}

}  // namespace pylon
