#include "widgets/window_toolbar.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "ui/app_buttons.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"

namespace pylon {

namespace {
constexpr int kPadX = 8;
constexpr int kPadY = 4;
constexpr int kIconSize = 18;
constexpr int kSeparatorHeight = 26;
constexpr int kSeparatorSpace = 8;
constexpr int kLabelGap = 8;
}  // namespace

WindowToolbar::WindowToolbar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("window_toolbar"));
  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setFocusPolicy(Qt::NoFocus);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 1);  // the bottom border line
  outer->addWidget(m_scroll);
}

void WindowToolbar::addSeparator() {
  m_layout->addSpacing(kSeparatorSpace);
  auto* line = new QFrame(m_row);
  line->setFixedSize(1, kSeparatorHeight);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(AppTheme::cssColor(AppTheme::current().divider())));
  m_layout->addWidget(line);
  m_layout->addSpacing(kSeparatorSpace);
}

void WindowToolbar::setContent(const Content& content) {
  const int scrolled = m_scroll->horizontalScrollBar()->value();
  if (m_row) m_row->deleteLater();
  m_chips.clear();
  m_row = new QWidget;
  m_row->setAutoFillBackground(false);
  m_layout = new QHBoxLayout(m_row);
  m_layout->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
  m_layout->setSpacing(2);
  for (const Button& spec : content.buttons) {
    QToolButton* b = makeIconButton(spec.icon, spec.tooltip, kIconSize, m_row);
    b->setObjectName(spec.name);
    b->setFocusPolicy(Qt::NoFocus);  // a click leaves the keyboard in the pane
    connect(b, &QToolButton::clicked, this, [run = spec.action] {
      if (run) run();
    });
    m_layout->addWidget(b);
  }
  for (const Group& group : content.groups) {
    addSeparator();
    auto* icon = new QLabel(m_row);
    icon->setPixmap(Utils::getIcon(group.icon, kIconSize).pixmap(kIconSize, kIconSize));
    m_layout->addWidget(icon);
    m_layout->addSpacing(kLabelGap - m_layout->spacing());
    m_layout->addWidget(new QLabel(group.label, m_row));
    QList<MenuChip*> chips;
    for (const MenuChip::Spec& spec : group.chips) {
      auto* chip = new MenuChip(spec, m_row);
      chips << chip;
      m_layout->addWidget(chip);
    }
    m_chips << chips;
  }
  m_layout->addStretch();
  m_scroll->setWidget(m_row);
  m_scroll->horizontalScrollBar()->setValue(scrolled);
  fitHeight();
}

QToolButton* WindowToolbar::button(const QString& name) const {
  return m_row ? m_row->findChild<QToolButton*>(name) : nullptr;
}

QList<MenuChip*> WindowToolbar::chips(int group) const { return group >= 0 && group < m_chips.size() ? m_chips[group] : QList<MenuChip*>(); }

// One row high; a scrollbar below it only while the row is wider than the window.
void WindowToolbar::fitHeight() {
  if (!m_row) return;
  const QSize row = m_row->sizeHint();
  const bool scroll = row.width() > width();
  m_scroll->setHorizontalScrollBarPolicy(scroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const int bar = scroll ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
  setFixedHeight(row.height() + bar + 1);
}

void WindowToolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitHeight();
}

void WindowToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, height() - 1, width(), 1), AppTheme::current().divider());
}

void WindowToolbar::contextMenuEvent(QContextMenuEvent* event) {
  if (onContextMenu) onContextMenu(event->globalPos());
  event->accept();
}

}  // namespace pylon
