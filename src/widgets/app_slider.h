#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

namespace pylon {

// A horizontal slider over a whole-number range with the current value beside it. The value
// is clamped to the range before it is shown; every step is one unit. onChanged runs for each
// value the user moves to (not for the value it was created with).
class AppSlider : public QWidget {
  Q_OBJECT

 public:
  AppSlider(int minimum, int maximum, qint64 value, QWidget* parent = nullptr);

  std::function<void(int value)> onChanged;

  int value() const;
  QSlider* slider() const { return m_slider; }
  QString valueText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyStyle();

  QSlider* m_slider;
  QLabel* m_value;
  bool m_styling = false;
};

}  // namespace pylon
