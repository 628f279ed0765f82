#pragma once

#include <QAbstractButton>

namespace pylon {

// An on/off switch: a rounded track with a round knob, filled in the theme's primary colour
// while on. Space toggles it like any button; it shows a focus ring while it has the keyboard
// focus. Its colours are read from the current theme at every paint.
class AppSwitch : public QAbstractButton {
  Q_OBJECT

 public:
  explicit AppSwitch(bool on = false, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

}  // namespace pylon
