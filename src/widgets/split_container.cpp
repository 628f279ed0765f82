/*
 * Turns a tree of splits and leaves into widget geometry. setRoot matches the pane widgets, kept
 * by session id, to the tree's leaves. relayout then walks the tree, giving each leaf's pane its
 * rectangle and each split a SplitDivider, and drops the dividers of splits it no longer reaches.
 * Dividers report drags and double clicks through dragDivider and evenOut, which change the
 * split's ratio in the shared tree and lay out again.
 */
#include "widgets/split_container.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSet>

namespace pylon {

SplitContainer::SplitContainer(PaneFactory factory, QWidget* parent) : QWidget(parent), m_factory(std::move(factory)) {}

// Example: 0.95 is drawn as 0.9. NaN is the only value not equal to itself, so this test catches
// it before clamp, which cannot order NaN.
double SplitContainer::drawnRatio(double ratio) {
  if (!(ratio == ratio)) return 0.5;  // NaN from a damaged file
  return std::clamp(ratio, kMinRatio, kMaxRatio);
}

// Follows the tree's leaf order, not the hash's, and skips sessions whose factory gave no pane or
// whose pane was destroyed (the QPointer reads null).
QList<QWidget*> SplitContainer::panes() const {
  QList<QWidget*> list;
  for (const QString& id : PaneTree::collectSessionIds(m_root)) {
    if (QWidget* pane = m_panes.value(id)) list << pane;
  }
  return list;
}

void SplitContainer::setRoot(PaneNodePtr root) {
  m_root = std::move(root);
  const QStringList ids = PaneTree::collectSessionIds(m_root);
  const bool inSplit = ids.size() > 1;
  // Panes whose sessions left the tree go; a pane whose "in a split" state changed is made
  // again (its focus border and dimming depend on it).
  for (auto it = m_panes.begin(); it != m_panes.end();) {
    // A null QPointer means the pane was destroyed elsewhere, so the entry is dropped and a new
    // pane is made below.
    const bool stale = !ids.contains(it.key()) || !it.value() ||
                       it.value()->property("inSplit").toBool() != inSplit;
    if (stale) {
      if (it.value()) it.value()->deleteLater();
      it = m_panes.erase(it);
    } else {
      ++it;
    }
  }
  for (const QString& id : ids) {
    if (m_panes.contains(id)) continue;
    // A null result leaves the session without a pane; its leaf is still laid out, but nothing is
    // placed there.
    QWidget* pane = m_factory(id, inSplit);
    if (!pane) continue;
    pane->setProperty("inSplit", inSplit);
    pane->setParent(this);
    pane->hide();
    m_panes.insert(id, pane);
  }
  relayout();
}

// Panes are shown only once they have their place: a pane shown at a default size would
// resize its terminal to a few cells first, and programs starting then would draw for that.
void SplitContainer::showPlacedPanes() {
  if (!isVisible() || width() <= 0 || height() <= 0) return;
  for (const auto& pane : std::as_const(m_panes)) {
    if (pane && pane->isHidden()) pane->show();
  }
}

void SplitContainer::showEvent(QShowEvent*) { relayout(); }

void SplitContainer::resizeEvent(QResizeEvent*) { relayout(); }

void SplitContainer::relayout() {
  QSet<PaneSplit*> liveSplits;
  // Every split reached in this walk goes into liveSplits; a divider whose split is missing from
  // it is deleted along with its stored extent.
  if (m_root) layoutNode(m_root, rect(), liveSplits);
  for (auto it = m_dividers.begin(); it != m_dividers.end();) {
    if (liveSplits.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    m_extents.remove(it.key());
    it = m_dividers.erase(it);
  }
  showPlacedPanes();
  if (m_overlay) {
    m_overlay->setGeometry(rect());
    m_overlay->raise();
  }
}

void SplitContainer::setOverlay(QWidget* overlay) {
  m_overlay = overlay;
  if (overlay) {
    overlay->setParent(this);
    overlay->setGeometry(rect());
    overlay->raise();
  }
}

void SplitContainer::layoutNode(const PaneNodePtr& node, const QRect& area, QSet<PaneSplit*>& liveSplits) {
  if (const PaneLeaf* leaf = asLeaf(node)) {
    if (QWidget* pane = m_panes.value(leaf->sessionId)) pane->setGeometry(area);
    return;
  }
  PaneSplit* split = asSplit(node);
  if (!split) return;
  liveSplits.insert(split);
  const bool sideBySide = split->axis == SplitAxis::vertical;
  const int extent = sideBySide ? area.width() : area.height();
  m_extents[split] = extent;
  // Example: a width of 406 and ratio 0.5 give (406 - 6) * 0.5 = 200 for the first child, the
  // divider at 200..205, and the second child from 206 to the right edge, also 200 wide.
  const int firstLength = std::max(0, int((extent - kDividerSize) * drawnRatio(split->ratio)));
  QRect first = area, divider = area, second = area;
  if (sideBySide) {
    first.setWidth(firstLength);
    divider.setLeft(area.left() + firstLength);
    divider.setWidth(kDividerSize);
    second.setLeft(divider.right() + 1);
  } else {
    first.setHeight(firstLength);
    divider.setTop(area.top() + firstLength);
    divider.setHeight(kDividerSize);
    second.setTop(divider.bottom() + 1);
  }
  // operator[] inserts a null entry for a new split, and the reference stores the new divider
  // straight into it.
  SplitDivider*& handle = m_dividers[split];
  if (!handle) {
    handle = new SplitDivider(this, split);
    handle->show();
  }
  handle->setSplit(split);
  handle->setGeometry(divider);
  handle->raise();
  layoutNode(split->first, first, liveSplits);
  layoutNode(split->second, second, liveSplits);
}

void SplitContainer::dragDivider(PaneSplit* split, int movement) {
  // The extent from the last layout turns pixels into ratio: moving 40 pixels across an extent of
  // 400 adds 0.1.
  const int extent = m_extents.value(split, 0);
  if (!split || extent <= 0) return;
  split->ratio = std::clamp(split->ratio + double(movement) / extent, kMinRatio, kMaxRatio);
  relayout();
}

void SplitContainer::evenOut(PaneSplit* split) {
  if (!split) return;
  // The split node is shared with the tree; find its owning pointer to even out below it.
  PaneTree::applyEvenRatios(std::shared_ptr<PaneNode>(std::shared_ptr<PaneNode>{}, split));
  relayout();
  if (onPersist) onPersist();
}

SplitDivider::SplitDivider(SplitContainer* container, PaneSplit* split)
    : QWidget(container), m_container(container), m_split(split) {
  setSplit(split);
}

void SplitDivider::setSplit(PaneSplit* split) {
  m_split = split;
  setCursor(split->axis == SplitAxis::vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
}

// Global coordinates, so the divider moving under the pointer during a drag does not shift the
// measured position.
int SplitDivider::along(const QPointF& globalPos) const {
  return int(m_split->axis == SplitAxis::vertical ? globalPos.x() : globalPos.y());
}

void SplitDivider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor line = palette().color(QPalette::Mid);
  if (m_split->axis == SplitAxis::vertical) {
    p.fillRect(QRect(width() / 2, 0, 1, height()), line);
  } else {
    p.fillRect(QRect(0, height() / 2, width(), 1), line);
  }
}

void SplitDivider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_dragging = true;
  m_lastPos = along(event->globalPosition());
}

void SplitDivider::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return;
  const int pos = along(event->globalPosition());
  // Only the change since the last event is sent, so at a ratio limit the pointer can run ahead of
  // the divider.
  const int movement = pos - m_lastPos;
  m_lastPos = pos;
  if (movement != 0) m_container->dragDivider(m_split, movement);
}

void SplitDivider::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }

void SplitDivider::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_container->evenOut(m_split);
}

}  // namespace pylon
