#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/tab_item.h"

class QToolButton;

namespace pylon {

// What one chip of the strip shows: the tab (its decoration and id) and the label worked out
// by the owner.
struct TabChipData {
  TabItem tab;
  QString label;
};

// One tab of the strip: a pin when the tab is pinned, its icon, its label on one line and,
// for tabs that are not pinned, a close button. Drawn with the tab's own colours when it has
// valid ones; inactive chips are dimmed.
//
// The chip reports what the pointer did; the strip decides what it means.
class TabChip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 28;
  static constexpr int kMaxWidth = 220;
  static constexpr qreal kInactiveOpacity = 0.55;

  explicit TabChip(QWidget* parent = nullptr);

  void setData(const TabChipData& data, bool active);
  const TabChipData& data() const { return m_data; }
  const QString& tabId() const { return m_data.tab.id; }
  bool isActive() const { return m_active; }

  // What is drawn: the background (transparent for none), the label and icon colour, the
  // opacity of the whole chip and the label as it fits.
  QColor backgroundColor() const;
  QColor labelColor() const;
  qreal paintOpacity() const { return m_active || m_lifted ? 1.0 : kInactiveOpacity; }
  QString shownLabel() const;
  // A chip being dragged is drawn opaque above the others.
  void setLifted(bool lifted);
  // The close button; null for a pinned tab.
  QAbstractButton* closeButton() const { return m_close; }

  QSize sizeHint() const override;

  // Pointer input, reported to the strip.
  std::function<void()> onPrimaryPress;     // without Shift
  std::function<void()> onCloseGesture;     // Shift + primary press, or middle press
  std::function<void()> onCloseButton;      // the × was clicked
  std::function<void()> onDoubleClick;
  std::function<void(QPoint globalPos)> onContextMenu;
  // A drag starts once the pointer has moved far enough with the primary button held.
  // grabX is where in the chip it was pressed.
  std::function<void(QPoint globalPos, int grabX)> onDragStart;
  std::function<void(QPoint globalPos)> onDragMove;
  std::function<void(QPoint globalPos)> onDragEnd;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QRect contentRect() const;
  int labelWidthAvailable() const;
  void placeCloseButton();

  TabChipData m_data;
  bool m_active = false;
  bool m_lifted = false;
  QAbstractButton* m_close = nullptr;
  std::optional<QPoint> m_pressPos;  // primary button held since this press (chip coordinates)
  bool m_dragging = false;
};

// The row of tab chips above the panes, followed by a button that opens a new tab. Chips are
// as wide as their content needs (up to a limit); when they do not all fit, the row scrolls
// sideways with the wheel and keeps the active chip in view.
//
// A chip is dragged along the row to move its tab. The strip only reports the move; its owner
// reorders the tabs and calls setTabs again. Each chip is tied to its tab's id, so a chip keeps
// its widget while tabs move, are added or are closed around it.
class TabStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 28;
  static constexpr int kChipGap = 4;

  explicit TabStrip(QWidget* parent = nullptr);

  // Tab ids must be unique within the list.
  void setTabs(const QList<TabChipData>& tabs, int activeIndex);

  // Called on the primary press (a drag that follows moves the tab it selected).
  std::function<void(int index)> onSelect;
  // The × of a chip, Shift + primary press or a middle press. A pinned tab is not closed by a
  // press: it shows a notice asking to unpin it first.
  std::function<void(int index)> onClose;
  // A double click.
  std::function<void(int index)> onRename;
  std::function<void()> onNewTab;
  // A secondary press, where it happened on the screen.
  std::function<void(int index, QPoint globalPos)> onContextMenu;
  // newIndex counts positions with the dragged tab still in place: dropping the first of three
  // tabs after the last gives (0, 3); dropping it where it was gives (0, 0) or (0, 1). An owner
  // moving the tab subtracts one when newIndex > oldIndex and ignores a result equal to oldIndex.
  std::function<void(int oldIndex, int newIndex)> onReorder;

  int chipCount() const { return int(m_order.size()); }
  TabChip* chipFor(const QString& tabId) const { return m_chips.value(tabId, nullptr); }
  QStringList chipIds() const { return m_order; }
  QAbstractButton* newTabButton() const;
  // How far the row is scrolled, in pixels from its start.
  int scrollOffset() const { return m_scroll; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Drag {
    QString tabId;
    int fromIndex = 0;
    int grabX = 0;        // where in the chip it was pressed
    int pointerX = 0;     // content coordinates
    int insertion = 0;    // position among the other chips
  };

  TabChip* makeChip(const QString& tabId);
  int indexOf(const QString& tabId) const;
  void closeByGesture(int index);
  int contentWidth() const;
  int viewportWidth() const;
  void setScroll(int offset);
  void ensureActiveVisible();
  void relayout();
  int pointerContentX(QPoint globalPos) const;
  void updateInsertion();
  void startDrag(const QString& tabId, QPoint globalPos, int grabX);
  void moveDrag(QPoint globalPos);
  void endDrag(QPoint globalPos);

  QList<TabChipData> m_tabs;
  int m_activeIndex = -1;
  QString m_activeId;
  QHash<QString, TabChip*> m_chips;
  QStringList m_order;
  QWidget* m_viewport;
  QToolButton* m_newTab;
  int m_scroll = 0;
  std::optional<Drag> m_drag;
};

}  // namespace pylon
