#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

namespace pylon {

// The tab's goal, shown as a small pill floating over the tab's panes: a grip to drag it
// around and the goal's text, which is clicked to edit it.
//
// The owner keeps one badge per tab (object name "goal_badge_<tab id>"), gives it the whole
// area of the tab's panes as its geometry and raises it above them. Only the pill takes the
// pointer: everywhere else clicks, drags and the wheel reach the panes beneath.
//
// The pill's place is kept as distances from the area's right and top edges, so it stays in
// its corner while the window is resized. The distances are kept as dragged (a drag past an
// edge is not cut short), but the pill is always drawn with at least 40 pixels of it inside
// the area.
class TabGoalBadge : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kDefaultOffset = 8;
  static constexpr int kKeepInside = 40;
  static constexpr int kMaxRowWidth = 220;
  static constexpr double kDefaultFontSize = 12;

  explicit TabGoalBadge(const QString& tabId, QWidget* parent = nullptr);

  // A goal of only spaces shows no badge.
  static bool shouldShow(const QString& goal);

  // The goal's text; the badge hides itself while it is blank.
  void setGoal(const QString& goal);
  const QString& goal() const { return m_goal; }
  // The saved distances from the right and top edges; a negative one means the default place.
  // A change moves the pill there.
  void setSavedPosition(double right, double top);
  // The background's opacity, 0..1 (values outside are taken as the nearest end).
  void setBackgroundOpacity(double opacity);
  // The text size in logical pixels.
  void setFontSize(double size);

  // Takes the pill's place from the saved distances: the default place (8, 8) when either is
  // negative. Done when the badge is first shown and whenever the saved distances change.
  void seedFromInputs();

  // Called when a drag of the grip ends, with the distances as dragged (not limited to the area).
  std::function<void(double right, double top)> onMoved;
  // Called when the text is clicked.
  std::function<void()> onTap;

  // The pill's place in the badge's (the area's) coordinates.
  QRect pillRect() const;
  double stateRight() const { return m_right; }
  double stateTop() const { return m_top; }
  int backgroundAlpha() const;
  double fontSize() const { return m_fontSize; }

  // The owner's wish; a blank goal keeps the badge hidden either way.
  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  void applyVisibility();
  void dragBy(QPoint delta);
  void finishDrag();

  QString m_goal;
  double m_savedRight = -1;
  double m_savedTop = -1;
  double m_right = kDefaultOffset;
  double m_top = kDefaultOffset;
  double m_opacity = 1;
  double m_fontSize = kDefaultFontSize;
  bool m_ownerVisible = true;
  bool m_seeded = false;
  QWidget* m_pill;
  QLabel* m_text;
};

}  // namespace pylon
