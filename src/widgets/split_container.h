#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "models/pane_node.h"

namespace pylon {

class SplitDivider;

// Lays out one tab's pane tree: each leaf's pane at its place, and between the two children
// of every split a 6-pixel divider that drags the ratio (clamped to 0.1..0.9) and evens out
// the split and everything below it on a double click.
//
// Panes are made by the factory once per session id and kept while their session stays in
// the tree, so a pane keeps its state (scroll position, an open find bar) across any change
// of the tree.
class SplitContainer : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDividerSize = 6;
  static constexpr double kMinRatio = 0.1;
  static constexpr double kMaxRatio = 0.9;

  // Makes the pane of a session; inSplit tells whether the tab has more than one pane.
  using PaneFactory = std::function<QWidget*(const QString& sessionId, bool inSplit)>;

  SplitContainer(PaneFactory factory, QWidget* parent = nullptr);

  // Shows this tree; panes of sessions that left it are destroyed.
  void setRoot(PaneNodePtr root);
  const PaneNodePtr& root() const { return m_root; }
  QWidget* paneFor(const QString& sessionId) const { return m_panes.value(sessionId); }
  QList<QWidget*> panes() const;

  // A widget laid over the whole area of the panes, above them (the tab's goal badge); the
  // container keeps it sized and on top. It stays the caller's to delete.
  void setOverlay(QWidget* overlay);
  QWidget* overlay() const { return m_overlay; }

  // Called after a double click evened out ratios (the workspace is saved then).
  std::function<void()> onPersist;

  // The ratio actually drawn: stored ratios outside the range are clamped too.
  static double drawnRatio(double ratio);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class SplitDivider;
  void relayout();
  void showPlacedPanes();
  void layoutNode(const PaneNodePtr& node, const QRect& area, QSet<PaneSplit*>& liveSplits);
  void dragDivider(PaneSplit* split, int movement);
  void evenOut(PaneSplit* split);

  PaneFactory m_factory;
  PaneNodePtr m_root;
  QPointer<QWidget> m_overlay;
  QHash<QString, QPointer<QWidget>> m_panes;
  QHash<PaneSplit*, SplitDivider*> m_dividers;
  QHash<PaneSplit*, int> m_extents;  // length along the axis at the last layout
};

// The strip between two children of a split.
class SplitDivider : public QWidget {
  Q_OBJECT

 public:
  SplitDivider(SplitContainer* container, PaneSplit* split);
  void setSplit(PaneSplit* split);
  PaneSplit* split() const { return m_split; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int along(const QPointF& globalPos) const;
  SplitContainer* m_container;
  PaneSplit* m_split;
  bool m_dragging = false;
  int m_lastPos = 0;
};

}  // namespace pylon
