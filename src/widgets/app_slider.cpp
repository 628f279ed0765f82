/*
 * Builds a fixed-width horizontal slider with a right-aligned label showing its value, and
 * restyles the slider whenever it gains or loses focus or the palette changes. The constructor
 * wires valueChanged to update the label first and then call onChanged, so both see the same
 * number. applyStyle reads the current theme each time and rebuilds the whole style sheet, with
 * m_styling blocking nested calls while the sheet is being set.
 */
#include "widgets/app_slider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include "ui/app_theme.h"

namespace pylon {

namespace {
constexpr int kSliderWidth = 180;
constexpr int kValueWidth = 30;
}  // namespace

AppSlider::AppSlider(int minimum, int maximum, qint64 value, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  m_slider = new QSlider(Qt::Horizontal, this);
  m_slider->setObjectName(QStringLiteral("slider"));
  m_slider->setRange(minimum, maximum);
  m_slider->setSingleStep(1);
  // Page step is a tenth of the range, at least 1: for 0..100 it is 10, and for 0..5 the division
  // gives 0, which qMax raises to 1.
  m_slider->setPageStep(qMax(1, (maximum - minimum) / 10));
  // The incoming value is qint64, so it is clamped before it is narrowed to int; for example, 250
  // on a 0..100 range shows 100.
  m_slider->setValue(int(std::clamp<qint64>(value, minimum, maximum)));
  m_slider->setFixedWidth(kSliderWidth);
  m_slider->setFocusPolicy(Qt::StrongFocus);
  m_slider->setCursor(Qt::PointingHandCursor);
  m_slider->installEventFilter(this);
  m_value = new QLabel(this);
  m_value->setObjectName(QStringLiteral("value"));
  m_value->setFixedWidth(kValueWidth);
  m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_value->setText(QString::number(m_slider->value()));
  layout->addWidget(m_slider);
  layout->addWidget(m_value);
  // Connected after the initial setValue, so building the slider never reports a change; the label
  // is updated before onChanged runs.
  connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
    m_value->setText(QString::number(v));
    if (onChanged) onChanged(v);
  });
  applyStyle();
}

int AppSlider::value() const { return m_slider->value(); }

QString AppSlider::valueText() const { return m_value->text(); }

bool AppSlider::eventFilter(QObject* watched, QEvent* event) {
  // The ring colour depends on hasFocus, so the sheet must be rebuilt on each focus change of the
  // slider.
  if (watched == m_slider && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) applyStyle();
  return QWidget::eventFilter(watched, event);
}

void AppSlider::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette change re-reads AppTheme::current(), so the colours follow it.
  if (event->type() == QEvent::PaletteChange) applyStyle();
}

// The groove, the filled part up to the handle and a round handle; the handle carries the
// focus ring.
void AppSlider::applyStyle() {
  // Stops a nested call while this call is still applying the style sheet.
  if (m_styling) return;
  m_styling = true;
  const AppTheme& theme = AppTheme::current();
  const bool focused = m_slider->hasFocus();
  const QString ring = focused ? AppTheme::cssColor(theme.colors.info) : AppTheme::cssColor(theme.primary);
  // The handle is 16 pixels across either way: a wider ring leaves less fill.
  const int border = focused ? 2 : 1;
  // Handle size is 16 - 2 * border: 14 when unfocused and 12 when focused, so with its border the
  // outer size stays 16.
  m_slider->setStyleSheet(
      QStringLiteral("QSlider { min-height: 24px; background: transparent; }"
                     "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }"
                     "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %2; }"
                     "QSlider::handle:horizontal { width: %4px; height: %4px; margin: -6px 0; border-radius: 8px;"
                     " background: %2; border: %5px solid %3; }")
          .arg(AppTheme::cssColor(theme.surfaceContainerHighest), AppTheme::cssColor(theme.primary), ring)
          .arg(16 - 2 * border)
          .arg(border));
  m_styling = false;
}

}  // namespace pylon
