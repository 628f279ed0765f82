/*
 * Shows a one-row strip of icon buttons followed by groups, each made of a thin divider line, an
 * icon, a label and a row of chips, inside a scroll area that shows a horizontal bar only when it
 * is needed. setContent stores the latest content on every call, but it rebuilds the row widget
 * only when lookKey of the new content differs from the last one it built. The widgets never hold
 * the caller's actions; their handlers look up the action by position in m_content at click time,
 * so new actions take effect without a rebuild. fitHeight fixes the toolbar height to one row,
 * plus a scrollbar when needed, plus one pixel for the bottom line that paintEvent draws; it runs
 * after each rebuild and each resize.
 */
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
// Pixel sizes: padding around the row, icon edge, divider height, the space on each side of a
// divider, and the target gap between a group's icon and its label.
constexpr int kPadX = 8;
constexpr int kPadY = 4;
constexpr int kIconSize = 18;
constexpr int kSeparatorHeight = 26;
constexpr int kSeparatorSpace = 8;
constexpr int kLabelGap = 8;
}  // namespace

WindowToolbar::WindowToolbar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("window_toolbar"));
  // Both scrollbars start off; fitHeight turns the horizontal one on only when the row is wider
  // than the toolbar.
  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setFocusPolicy(Qt::NoFocus);
  // The viewport and the scroll area stay transparent, so the toolbar's own background shows
  // behind the row.
  m_scroll->viewport()->setAutoFillBackground(false);
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 1);  // the bottom border line
  outer->addWidget(m_scroll);
}

void WindowToolbar::addSeparator() {
  // A divider is a 1-pixel-wide frame with kSeparatorSpace on each side. Its colour is read from
  // the theme when it is built, so it changes only on a rebuild.
  m_layout->addSpacing(kSeparatorSpace);
  auto* line = new QFrame(m_row);
  line->setFixedSize(1, kSeparatorHeight);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(AppTheme::cssColor(AppTheme::current().divider())));
  m_layout->addWidget(line);
  m_layout->addSpacing(kSeparatorSpace);
}

// Everything setContent shows, actions aside: equal keys give equal widgets.
QString WindowToolbar::lookKey(const Content& content) {
  // The theme's dark flag comes first, so switching between dark and light changes the key and the
  // next setContent rebuilds the dividers in the new colour.
  QStringList parts{QString::number(AppTheme::current().isDark)};
  for (const Button& b : content.buttons) parts << b.name << b.icon << b.tooltip;
  for (const Group& g : content.groups) {
    parts << g.icon << g.label;
    for (const MenuChip::Spec& c : g.chips) {
      // An icon enters the key only as its cacheKey, so a chip whose icon has a different cacheKey
      // counts as changed even if it looks the same.
      parts << c.value.toString() << QString::number(c.icon.cacheKey()) << c.label << QString::number(c.enabled)
            << QString::number(c.highlighted) << c.tooltip;
    }
  }
  // Fields are joined with the 0x1f control character, which ordinary labels and tooltips do not
  // contain, so text moving from one field to the next still changes the key.
  return parts.join(QChar(0x1f));
}

// The window calls this whenever its tabs or panes change; the widgets are built again only
// when what they show changed (building them costs milliseconds: icons, style, size hints).
// The actions are always the latest: the widgets call them through m_content.
void WindowToolbar::setContent(const Content& content) {
  // The key is computed before m_content is replaced, and m_content is always replaced, even when
  // the early return below skips the rebuild.
  const QString look = lookKey(content);
  m_content = content;
  // The first call always builds, because m_row is still null.
  if (m_row && look == m_look) return;
  m_look = look;
  // The new row replaces the old one and would start scrolled to the left, so the old position is
  // saved here and restored after setWidget.
  const int scrolled = m_scroll->horizontalScrollBar()->value();
  // deleteLater rather than delete: setContent can run inside a click handler of a button in the
  // old row, and that button must outlive its own signal.
  if (m_row) m_row->deleteLater();
  // The old chip pointers belong to the row being deleted.
  m_chips.clear();
  m_row = new QWidget;
  m_row->setAutoFillBackground(false);
  m_layout = new QHBoxLayout(m_row);
  m_layout->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
  m_layout->setSpacing(2);
  for (qsizetype i = 0; i < content.buttons.size(); ++i) {
    const Button& spec = content.buttons[i];
    QToolButton* b = makeIconButton(spec.icon, spec.tooltip, kIconSize, m_row);
    b->setObjectName(spec.name);
    b->setFocusPolicy(Qt::NoFocus);  // a click leaves the keyboard in the pane
    // The handler captures only the index i. At click time it reads the action from m_content and
    // checks i against the current button count.
    connect(b, &QToolButton::clicked, this, [this, i] {
      // A copy: the action may set new content, which replaces the one running.
      const std::function<void()> run = i < m_content.buttons.size() ? m_content.buttons[i].action : nullptr;
      if (run) run();
    });
    m_layout->addWidget(b);
  }
  for (qsizetype g = 0; g < content.groups.size(); ++g) {
    const Group& group = content.groups[g];
    addSeparator();
    auto* icon = new QLabel(m_row);
    icon->setPixmap(Utils::getIcon(group.icon, kIconSize).pixmap(kIconSize, kIconSize));
    m_layout->addWidget(icon);
    // The spacing added here is kLabelGap minus the layout's spacing of 2, offsetting the layout's
    // own gap between items.
    m_layout->addSpacing(kLabelGap - m_layout->spacing());
    m_layout->addWidget(new QLabel(group.label, m_row));
    QList<MenuChip*> chips;
    for (qsizetype c = 0; c < group.chips.size(); ++c) {
      MenuChip::Spec spec = group.chips[c];
      // The spec is a copy whose action is replaced by a forwarder indexed by group g and chip c.
      // The forwarder checks both indices against m_content before calling.
      spec.action = [this, g, c](const QVariant& value) {
        const bool known = g < m_content.groups.size() && c < m_content.groups[g].chips.size();
        const std::function<void(const QVariant&)> run = known ? m_content.groups[g].chips[c].action : nullptr;
        if (run) run(value);
      };
      auto* chip = new MenuChip(spec, m_row);
      chips << chip;
      m_layout->addWidget(chip);
    }
    // One list is appended per group, even an empty one, so chips(g) lines up with
    // content.groups[g].
    m_chips << chips;
  }
  // The stretch absorbs spare width, so the items stay packed at the left.
  m_layout->addStretch();
  // setWidget reparents the row into the scroll area's viewport. With widgetResizable on, the row
  // also widens to fill the viewport when the toolbar is wider than the row.
  m_scroll->setWidget(m_row);
  // QScrollBar clamps the value to the new range, so a shorter row simply scrolls less.
  m_scroll->horizontalScrollBar()->setValue(scrolled);
  fitHeight();
}

QToolButton* WindowToolbar::button(const QString& name) const {
  // The search is recursive by object name, which is Button::name. The result is null before the
  // first setContent and when no button has that name.
  return m_row ? m_row->findChild<QToolButton*>(name) : nullptr;
}

// An out-of-range group, negative included, gives an empty list.
QList<MenuChip*> WindowToolbar::chips(int group) const { return group >= 0 && group < m_chips.size() ? m_chips[group] : QList<MenuChip*>(); }

// One row high; a scrollbar below it only while the row is wider than the window.
void WindowToolbar::fitHeight() {
  if (!m_row) return;
  const QSize row = m_row->sizeHint();
  // The row's size hint is compared with the toolbar's width, not the viewport's.
  const bool scroll = row.width() > width();
  m_scroll->setHorizontalScrollBarPolicy(scroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const int bar = scroll ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
  // The extra 1 matches the bottom content margin that is kept free for the divider line. For
  // example, a row hint 34 high with no scrollbar gives a height of 35.
  setFixedHeight(row.height() + bar + 1);
}

void WindowToolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitHeight();
}

void WindowToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Only the bottom line is painted; the rest of the toolbar is left as it is.
  p.fillRect(QRect(0, height() - 1, width(), 1), AppTheme::current().divider());
}

void WindowToolbar::contextMenuEvent(QContextMenuEvent* event) {
  if (onContextMenu) onContextMenu(event->globalPos());
  // The event is accepted even without a handler, so a right click never reaches the parent
  // widget.
  event->accept();
}

}  // namespace pylon
