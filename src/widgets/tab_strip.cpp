/*
 * Draws the tab row as a horizontally scrolled strip of chips followed by a new-tab button.
 * TabStrip keeps one TabChip per tab id and reuses it across setTabs calls. It lays the chips out
 * in m_order inside a clipping viewport offset by m_scroll. Chips report presses, closes, renames,
 * menus and drags through callbacks, and the strip turns the tab id each callback captured into a
 * current index. An active drag lives in m_drag, which updateInsertion and relayout read to open a
 * gap and move the dragged chip; endDrag reports the result through onReorder.
 */
#include "widgets/tab_strip.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "localization/app_localizations.h"
#include "models/tab_icon.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/notices.h"
#include "ui/color_util.h"
#include "util/utils.h"
#include "ui/app_buttons.h"

namespace pylon {

namespace {

constexpr int kPaddingX = 12;
constexpr int kPaddingY = 3;
constexpr int kIconSize = 14;
constexpr int kIconGap = 4;
constexpr int kBorder = 2;
constexpr qreal kRadius = 6;
constexpr int kNewTabButtonSize = 24;
constexpr int kNewTabGap = 4;
// Pixels scrolled per wheel notch (a notch is 120 units of angle).
constexpr int kWheelStep = 40;

const QString kPinIcon = QStringLiteral("pin");
const QString kPlusIcon = QStringLiteral("plus");

// The chip's × : a glyph in the chip's label colour, dimmed with the chip.
class ChipCloseButton final : public QAbstractButton {
 public:
  explicit ChipCloseButton(TabChip* chip) : QAbstractButton(chip), m_chip(chip) {
    setFixedSize(kIconSize, kIconSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_chip->paintOpacity());
    const QColor color = m_chip->labelColor();
    // The hover disc is the label colour at 15% alpha, drawn only while the pointer is over the
    // button or pressing it.
    if (underMouse() || isDown()) {
      QColor hover = color;
      hover.setAlphaF(0.15f);
      p.setPen(Qt::NoPen);
      p.setBrush(hover);
      p.drawEllipse(rect());
    }
    p.drawPixmap(0, 0, AppIcons::pixmap(Icons::close, kIconSize, color, devicePixelRatioF()));
  }
  // Repainting on enter and leave makes the hover disc appear and vanish at once.
  void enterEvent(QEnterEvent* event) override {
    update();
    QAbstractButton::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    update();
    QAbstractButton::leaveEvent(event);
  }

 private:
  TabChip* m_chip;
};

}  // namespace

// ---- TabChip -----------------------------------------------------------------------------------

TabChip::TabChip(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
}

void TabChip::setData(const TabChipData& data, bool active) {
  m_data = data;
  m_active = active;
  // Pinned tabs have no close button; it is created or removed here whenever the pinned state
  // changes.
  if (m_data.tab.pinned && m_close) {
    // The button may be the one being clicked right now.
    m_close->hide();
    m_close->deleteLater();
    m_close = nullptr;
  } else if (!m_data.tab.pinned && !m_close) {
    m_close = new ChipCloseButton(this);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
      if (onCloseButton) onCloseButton();
    });
    m_close->show();
  }
  setToolTip(m_data.label);
  // The size hint depends on the label, the pin and the icon, so the layout is told it may have
  // changed.
  updateGeometry();
  placeCloseButton();
  update();
  if (m_close) m_close->update();
}

QColor TabChip::backgroundColor() const {
  // A tab's own colour wins whether or not the tab is active; without one, only the active tab
  // gets a fill.
  if (const auto own = Utils::parseColor(m_data.tab.tabColor)) return *own;
  if (!m_active) return Qt::transparent;
  const AppTheme& theme = AppTheme::current();
  return theme.surfaceContainerHighest.isValid() ? theme.surfaceContainerHighest : theme.surface;
}

void TabChip::setLifted(bool lifted) {
  // std::exchange returns the old state; when it is unchanged, both repaints are skipped.
  if (std::exchange(m_lifted, lifted) == lifted) return;
  update();
  if (m_close) m_close->update();
}

QColor TabChip::labelColor() const {
  if (const auto own = Utils::parseColor(m_data.tab.textColor)) return *own;
  return AppTheme::current().onSurface;
}

QSize TabChip::sizeHint() const {
  // Rounded up, so the label that fits is never elided by a fraction of a pixel.
  int content = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_data.label))) + 1;
  // Example: an unpinned tab with no icon and a label 80.3 pixels wide needs 81 + 1 = 82, plus 18
  // for the close button and 24 of padding, 124 in all, capped at kMaxWidth. labelWidthAvailable
  // subtracts the same parts, so the two must change together.
  if (m_data.tab.pinned) content += kIconSize + kIconGap;
  if (TabIcon::resolve(m_data.tab.iconName)) content += kIconSize + kIconGap;
  if (!m_data.tab.pinned) content += kIconGap + kIconSize;
  return {std::min(kMaxWidth, content + 2 * kPaddingX), kHeight};
}

QRect TabChip::contentRect() const { return rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY); }

int TabChip::labelWidthAvailable() const {
  int width = contentRect().width();
  if (m_data.tab.pinned) width -= kIconSize + kIconGap;
  if (TabIcon::resolve(m_data.tab.iconName)) width -= kIconSize + kIconGap;
  if (!m_data.tab.pinned) width -= kIconGap + kIconSize;
  return std::max(0, width);
}

QString TabChip::shownLabel() const {
  return fontMetrics().elidedText(m_data.label, Qt::ElideRight, labelWidthAvailable());
}

void TabChip::placeCloseButton() {
  if (!m_close) return;
  const QRect content = contentRect();
  // Sits at the right end of the content, centred on the same line as the icons drawn in
  // paintEvent.
  m_close->move(content.right() + 1 - kIconSize, content.center().y() + 1 - kIconSize / 2);
}

void TabChip::resizeEvent(QResizeEvent*) { placeCloseButton(); }

void TabChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(paintOpacity());

  // The border is drawn inside the chip: its stroke runs along a line one pixel in.
  const QRectF box = QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0);
  QPainterPath path;
  path.addRoundedRect(box, kRadius, kRadius);
  QColor background = backgroundColor();
  // A dragged chip without a colour of its own gets a fill, so the chips it passes over do not
  // show through it.
  if (m_lifted && background.alpha() == 0) background = AppTheme::current().surfaceContainerHighest;
  p.fillPath(path, background);
  if (m_active) p.strokePath(path, QPen(AppTheme::current().primary, kBorder));

  const QColor color = labelColor();
  const QRect content = contentRect();
  const qreal dpr = devicePixelRatioF();
  const int iconTop = content.center().y() + 1 - kIconSize / 2;
  int x = content.left();
  if (m_data.tab.pinned) {
    p.drawPixmap(x, iconTop, AppIcons::pixmap(kPinIcon, kIconSize, color, dpr));
    x += kIconSize + kIconGap;
  }
  if (const auto icon = TabIcon::resolve(m_data.tab.iconName)) {
    p.drawPixmap(x, iconTop, AppIcons::pixmap(*icon, kIconSize, color, dpr));
    x += kIconSize + kIconGap;
  }
  p.setPen(color);
  p.setFont(font());
  // The label starts after any icons drawn and is given labelWidthAvailable, which already leaves
  // room for the close button child.
  p.drawText(QRect(x, content.top(), labelWidthAvailable(), content.height()), Qt::AlignVCenter | Qt::AlignLeft,
             shownLabel());
}

void TabChip::mousePressEvent(QMouseEvent* event) {
  // Every press starts from a clean state, so a press other than a plain left one never leaves a
  // drag pending.
  event->accept();
  m_pressPos.reset();
  m_dragging = false;
  switch (event->button()) {
    case Qt::LeftButton:
      if (event->modifiers() & Qt::ShiftModifier) {
        if (onCloseGesture) onCloseGesture();
        return;
      }
      // Position within the chip: mouseMoveEvent measures the drag threshold from it, and
      // onDragStart passes its x as the grab offset.
      m_pressPos = event->position().toPoint();
      // onPrimaryPress is sent on press, before any drag can begin.
      if (onPrimaryPress) onPrimaryPress();
      return;
    case Qt::MiddleButton:
      if (onCloseGesture) onCloseGesture();
      return;
    case Qt::RightButton:
      if (onContextMenu) onContextMenu(event->globalPosition().toPoint());
      return;
    default:
      // Ignored, so the event may go on to the parent.
      event->ignore();
  }
}

void TabChip::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressPos || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint global = event->globalPosition().toPoint();
  if (!m_dragging) {
    // A drag starts on the first movement that is more than the hand's jitter during a click:
    // the platform's drag distance (a few pixels), so a click that wobbles never moves a tab.
    if ((event->position().toPoint() - *m_pressPos).manhattanLength() < QApplication::startDragDistance()) return;
    m_dragging = true;
    if (onDragStart) onDragStart(global, m_pressPos->x());
  }
  if (onDragMove) onDragMove(global);
}

void TabChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Only a drag is reported on release; a plain click was already handled on press.
  const bool dragged = std::exchange(m_dragging, false);
  m_pressPos.reset();
  if (dragged && onDragEnd) onDragEnd(event->globalPosition().toPoint());
}

void TabChip::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || (event->modifiers() & Qt::ShiftModifier)) {
    mousePressEvent(event);  // a quick second middle or right press counts as a press
    return;
  }
  event->accept();
  // Clearing the press state keeps the second press of a double click from turning into a drag.
  m_pressPos.reset();
  m_dragging = false;
  if (onDoubleClick) onDoubleClick();
}

void TabChip::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // A secondary press is reported by mousePressEvent; this one comes from the keyboard.
  if (event->reason() != QContextMenuEvent::Mouse && onContextMenu) onContextMenu(mapToGlobal(rect().center()));
}

// ---- TabStrip ----------------------------------------------------------------------------------

TabStrip::TabStrip(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Chips outside the viewport are clipped by it.
  m_viewport = new QWidget(this);
  m_newTab = makeIconButton(kPlusIcon, AppLocalizations::translate(QStringLiteral("app.menu.new_tab")), 18, this);
  m_newTab->setFixedSize(kNewTabButtonSize, kNewTabButtonSize);
  m_newTab->setFocusPolicy(Qt::NoFocus);
  connect(m_newTab, &QToolButton::clicked, this, [this] {
    if (onNewTab) onNewTab();
  });
  relayout();
}

QAbstractButton* TabStrip::newTabButton() const { return m_newTab; }

TabChip* TabStrip::makeChip(const QString& tabId) {
  auto* chip = new TabChip(m_viewport);
  // Each callback captures the tab id, not an index, and looks the index up when it runs. A tab
  // that has since left the strip gives -1, and the call is dropped.
  chip->onPrimaryPress = [this, tabId] {
    const int i = indexOf(tabId);
    if (i >= 0 && onSelect) onSelect(i);
  };
  chip->onCloseGesture = [this, tabId] { closeByGesture(indexOf(tabId)); };
  chip->onCloseButton = [this, tabId] {
    const int i = indexOf(tabId);
    if (i >= 0 && onClose) onClose(i);
  };
  chip->onDoubleClick = [this, tabId] {
    const int i = indexOf(tabId);
    if (i >= 0 && onRename) onRename(i);
  };
  chip->onContextMenu = [this, tabId](QPoint globalPos) {
    const int i = indexOf(tabId);
    if (i >= 0 && onContextMenu) onContextMenu(i, globalPos);
  };
  chip->onDragStart = [this, tabId](QPoint globalPos, int grabX) { startDrag(tabId, globalPos, grabX); };
  chip->onDragMove = [this](QPoint globalPos) { moveDrag(globalPos); };
  chip->onDragEnd = [this](QPoint globalPos) { endDrag(globalPos); };
  return chip;
}

void TabStrip::setTabs(const QList<TabChipData>& tabs, int activeIndex) {
  m_tabs = tabs;
  // An out-of-range active index means no chip is drawn active.
  m_activeIndex = activeIndex >= 0 && activeIndex < tabs.size() ? activeIndex : -1;
  QStringList order;
  for (int i = 0; i < tabs.size(); ++i) {
    const QString& id = tabs[i].tab.id;
    TabChip* chip = m_chips.value(id, nullptr);
    // Chips are reused by id, so a chip keeps its widget, and any press or drag in progress on it,
    // across updates.
    if (!chip) m_chips.insert(id, chip = makeChip(id));
    chip->setData(tabs[i], i == m_activeIndex);
    chip->show();
    order << id;
  }
  for (auto it = m_chips.begin(); it != m_chips.end();) {
    if (order.contains(it.key())) {
      ++it;
      continue;
    }
    // Removing the tab being dragged ends the drag without a reorder being reported.
    if (m_drag && m_drag->tabId == it.key()) m_drag.reset();
    // The chip may be in the middle of handling the click that closed its tab.
    it.value()->hide();
    it.value()->deleteLater();
    it = m_chips.erase(it);
  }
  // Only the count is compared, so a pure reorder does not by itself scroll the active tab into
  // view.
  const bool countChanged = order.size() != m_order.size();
  m_order = order;
  if (m_drag) {
    // The order may have changed under a drag, so the start index and landing place are recomputed
    // against it.
    m_drag->fromIndex = indexOf(m_drag->tabId);
    updateInsertion();
  }
  const QString activeId = m_activeIndex >= 0 ? tabs[m_activeIndex].tab.id : QString();
  const bool activeChanged = activeId != std::exchange(m_activeId, activeId);
  relayout();
  if (activeChanged || countChanged) ensureActiveVisible();
  updateGeometry();
}

int TabStrip::indexOf(const QString& tabId) const { return int(m_order.indexOf(tabId)); }

void TabStrip::closeByGesture(int index) {
  if (index < 0 || index >= m_tabs.size()) return;
  // Shift-click and middle-click do not close pinned tabs; a notice asks the user to unpin first.
  if (m_tabs[index].tab.pinned) {
    Utils::showNotice(AppLocalizations::translate(QStringLiteral("app.tab.unpin_to_close")));
    return;
  }
  if (onClose) onClose(index);
}

int TabStrip::contentWidth() const {
  int width = 0;
  for (const QString& id : m_order) width += m_chips.value(id)->sizeHint().width();
  // Gaps come only between chips: chips 100 and 120 wide take 220 plus one kChipGap.
  return m_order.isEmpty() ? 0 : width + kChipGap * int(m_order.size() - 1);
}

int TabStrip::viewportWidth() const {
  // As wide as the chips but never wider than the room beside the new-tab button, so with few tabs
  // the button sits right after the last chip.
  return std::clamp(contentWidth(), 0, std::max(0, width() - kNewTabGap - kNewTabButtonSize));
}

QSize TabStrip::sizeHint() const { return {contentWidth() + kNewTabGap + kNewTabButtonSize, kHeight}; }

QSize TabStrip::minimumSizeHint() const { return {kNewTabGap + kNewTabButtonSize, kHeight}; }

void TabStrip::setScroll(int offset) {
  // The largest offset brings the last chip's right edge to the viewport's right edge; when
  // everything fits, it is 0.
  const int clamped = std::clamp(offset, 0, std::max(0, contentWidth() - viewportWidth()));
  if (clamped == m_scroll) return;
  m_scroll = clamped;
  relayout();
}

void TabStrip::ensureActiveVisible() {
  if (m_activeIndex < 0) return;
  int x = 0;
  for (int i = 0; i < m_activeIndex; ++i) x += m_chips.value(m_order[i])->sizeHint().width() + kChipGap;
  const int w = m_chips.value(m_order[m_activeIndex])->sizeHint().width();
  const int view = viewportWidth();
  // Example: a chip at x = 300, 100 wide, in a 350-pixel viewport with no scroll ends at 400 >
  // 350, so the scroll becomes 50.
  if (x < m_scroll) {
    setScroll(x);
  } else if (x + w > m_scroll + view) {
    setScroll(x + w - view);
  }
}

void TabStrip::relayout() {
  const int content = contentWidth();
  const int view = viewportWidth();
  // The content may have shrunk since the scroll was set, so it is clamped again.
  m_scroll = std::clamp(m_scroll, 0, std::max(0, content - view));
  m_viewport->setGeometry(0, 0, view, kHeight);
  // With no chips the viewport is 0 wide, and the button moves to the left edge without the gap.
  m_newTab->move(view + (view > 0 ? kNewTabGap : 0), (kHeight - kNewTabButtonSize) / 2);

  TabChip* dragged = m_drag ? m_chips.value(m_drag->tabId) : nullptr;
  int x = 0;
  int position = 0;  // among the chips that are not dragged
  for (const QString& id : std::as_const(m_order)) {
    TabChip* chip = m_chips.value(id);
    if (chip == dragged) continue;
    chip->setLifted(false);
    // The dragged chip's place is kept open where it would land.
    if (dragged && position == m_drag->insertion) x += dragged->sizeHint().width() + kChipGap;
    const int w = chip->sizeHint().width();
    chip->setGeometry(x - m_scroll, 0, w, kHeight);
    x += w + kChipGap;
    ++position;
  }
  if (dragged) {
    // The dragged chip follows the pointer, kept within the row.
    const int w = dragged->sizeHint().width();
    // pointerX - grabX puts the point first pressed back under the pointer.
    const int left = std::clamp(m_drag->pointerX - m_drag->grabX, 0, std::max(0, content - w));
    dragged->setGeometry(left - m_scroll, 0, w, kHeight);
    dragged->setLifted(true);
    dragged->raise();
  }
}

void TabStrip::resizeEvent(QResizeEvent*) {
  relayout();
  ensureActiveVisible();
}

void TabStrip::wheelEvent(QWheelEvent* event) {
  const QPoint pixels = event->pixelDelta();
  const QPoint angle = event->angleDelta();
  int delta = 0;
  if (!pixels.isNull()) {
    // Pixel deltas are used as given when present; horizontal movement is preferred, so a sideways
    // swipe scrolls the strip.
    delta = pixels.x() != 0 ? pixels.x() : pixels.y();
  } else {
    // Example: one notch of 120 scrolls 40 pixels.
    delta = (angle.x() != 0 ? angle.x() : angle.y()) * kWheelStep / 120;
  }
  // A positive delta lowers the offset, moving toward the first tab; accepting keeps the wheel
  // from reaching the parent.
  setScroll(m_scroll - delta);
  event->accept();
}

// Viewport coordinates plus the scroll give a position along the whole row, the frame that
// pointerX and insertion use.
int TabStrip::pointerContentX(QPoint globalPos) const { return m_viewport->mapFromGlobal(globalPos).x() + m_scroll; }

// The landing place follows the pointer: it moves past a neighbouring chip once the pointer
// crosses that chip's middle as drawn now. A neighbour that was passed is drawn on the other
// side of the open place, a whole chip away from the pointer, so the place does not flicker
// back and forth.
void TabStrip::updateInsertion() {
  if (!m_drag) return;
  TabChip* dragged = m_chips.value(m_drag->tabId);
  if (!dragged) return;
  QList<int> lefts, widths;
  int x = 0;
  for (const QString& id : std::as_const(m_order)) {
    if (id == m_drag->tabId) continue;
    const int w = m_chips.value(id)->sizeHint().width();
    lefts << x;
    widths << w;
    x += w + kChipGap;
  }
  const int shift = dragged->sizeHint().width() + kChipGap;
  const int others = int(lefts.size());
  int& insertion = m_drag->insertion;
  insertion = std::clamp(insertion, 0, others);
  // middle() uses where a chip is drawn: those at or after the open place sit shift further right.
  // Example: two 100-wide others at 0 and 110, a 100-wide dragged chip, a gap of 10 and insertion
  // 0 give a first middle of 160. A pointer at 170 then moves the place to 1, where the middles
  // are 50 and 270, so it stops.
  auto middle = [&](int k) { return lefts[k] + widths[k] / 2 + (k >= insertion ? shift : 0); };
  // Ends once neither neighbouring middle is crossed, or after 2 * others + 1 rounds.
  for (int step = 0; step <= 2 * others; ++step) {
    if (insertion < others && m_drag->pointerX > middle(insertion)) {
      ++insertion;
    } else if (insertion > 0 && m_drag->pointerX < middle(insertion - 1)) {
      --insertion;
    } else {
      break;
    }
  }
}

void TabStrip::startDrag(const QString& tabId, QPoint globalPos, int grabX) {
  const int index = indexOf(tabId);
  if (index < 0) return;
  // insertion starts at the tab's own index, which among the other chips is the place it left, so
  // the row looks unchanged when the drag begins.
  m_drag = Drag{tabId, index, grabX, pointerContentX(globalPos), index};
  relayout();
}

void TabStrip::moveDrag(QPoint globalPos) {
  if (!m_drag) return;
  m_drag->pointerX = pointerContentX(globalPos);
  updateInsertion();
  relayout();
}

void TabStrip::endDrag(QPoint globalPos) {
  if (!m_drag) return;
  moveDrag(globalPos);
  // m_drag is cleared before relayout and the callback, so the chip returns to its old place and a
  // setTabs made from onReorder sees no drag.
  const Drag drag = *std::exchange(m_drag, std::nullopt);
  relayout();  // back in its place until the owner moves the tab
  // The landing place counted among the other chips, told as a position in the full list.
  const int newIndex = drag.insertion <= drag.fromIndex ? drag.insertion : drag.insertion + 1;
  if (onReorder) onReorder(drag.fromIndex, newIndex);
}

}  // namespace pylon
