/*
 * Draws a chip button itself from a Spec: a rounded box starting 4 pixels in from the widget's
 * left edge, with an optional icon and a demi-bold label centred inside it. sizeHint and
 * paintEvent measure the label with the same bold font, so the hinted width fits what is drawn. A
 * click calls the spec's action with its value, and only while the spec is enabled.
 */
#include "widgets/menu_chip.h"

#include <QPainter>
#include <QPainterPath>

namespace pylon {

namespace {
constexpr int kHeight = 26;
constexpr int kPadding = 8;
constexpr int kIconSize = 16;
constexpr int kIconGap = 4;
constexpr int kLeftSpace = 4;
}  // namespace

MenuChip::MenuChip(Spec spec, QWidget* parent) : QAbstractButton(parent), m_spec(std::move(spec)) {
  setEnabled(m_spec.enabled);
  setToolTip(m_spec.tooltip);
  setCursor(m_spec.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Clicking a chip leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Checks the spec's enabled flag again, alongside the widget's own enabled state.
    if (m_spec.enabled && m_spec.action) m_spec.action(m_spec.value);
  });
}

QSize MenuChip::sizeHint() const {
  QFont bold = font();
  bold.setWeight(QFont::DemiBold);
  int content = 0;
  if (!m_spec.icon.isNull()) content += kIconSize;
  if (!m_spec.label.isEmpty()) {
    // The gap is added only when an icon comes before the label.
    if (content) content += kIconGap;
    content += QFontMetrics(bold).horizontalAdvance(m_spec.label);
  }
  // The box is at least square; for example, a 16-pixel icon alone gives 16 + 16 = 32 of content,
  // over 26, so the size is 4 + 32 = 36 by 26.
  return {kLeftSpace + std::max(kHeight, content + 2 * kPadding), kHeight};
}

void MenuChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  // The half-pixel inset puts the 1-pixel border on pixel centres; the left 4 pixels stay empty.
  const QRectF box = QRectF(rect()).adjusted(kLeftSpace + 0.5, 0.5, -0.5, -0.5);
  QColor fill = Qt::transparent, border = pal.color(QPalette::Mid), content = pal.color(QPalette::WindowText);
  // Disabled wins over highlighted.
  if (!m_spec.enabled) {
    border = content = pal.color(QPalette::Disabled, QPalette::WindowText);
  } else if (m_spec.highlighted) {
    fill = pal.color(QPalette::Highlight);
    border = pal.color(QPalette::Highlight);
    content = pal.color(QPalette::HighlightedText);
  }
  QPainterPath path;
  path.addRoundedRect(box, 4, 4);
  p.fillPath(path, fill);
  p.setPen(border);
  p.drawPath(path);

  QFont bold = font();
  bold.setWeight(QFont::DemiBold);
  const int labelWidth = m_spec.label.isEmpty() ? 0 : QFontMetrics(bold).horizontalAdvance(m_spec.label);
  const int iconWidth = m_spec.icon.isNull() ? 0 : kIconSize;
  const int total = iconWidth + labelWidth + (iconWidth && labelWidth ? kIconGap : 0);
  // Starts so that the icon, gap and label together are centred on the box.
  int x = int(box.center().x() - total / 2.0);
  if (iconWidth) {
    const QPixmap pm = m_spec.icon.pixmap(kIconSize, kIconSize, m_spec.enabled ? QIcon::Normal : QIcon::Disabled);
    p.drawPixmap(x, int(box.center().y() - kIconSize / 2.0), pm);
    x += iconWidth + (labelWidth ? kIconGap : 0);
  }
  if (labelWidth) {
    p.setFont(bold);
    p.setPen(content);
    // The rectangle spans the full height so AlignVCenter centres the text on the chip; its width
    // is the measured label plus 2.
    p.drawText(QRect(x, 0, labelWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_spec.label);
  }
}

}  // namespace pylon
