/*
 * Tests the goal badge laid over a pane area. The fixture makes a 600 by 400 area with a pane and
 * a badge that both cover it, and records every place and tap the badge reports. The tests cover
 * when the badge shows, how a saved place becomes the drawn pill, dragging by the grip, clicks on
 * the text against points that fall through to the pane, and how background opacity becomes alpha.
 */
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

#include "widgets/tab_goal_badge.h"

using namespace pylon;

namespace {

// A pane area of 600 x 400 with a pane filling it and the badge laid over it.
class TabGoalBadgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area.resize(600, 400);
    pane.setGeometry(area.rect());
    badge.setGeometry(area.rect());
    badge.setGoal("ship the release");
    // Only the last reported place is kept, so a test can check both whether a move was reported
    // and where it went.
    badge.onMoved = [this](double right, double top) { moved = std::pair(right, top); };
    badge.onTap = [this] { ++taps; };
    area.show();
  }

  // The grip and text parts are found by object name, so renaming them in the badge breaks these
  // lookups.
  QWidget* grip() { return badge.findChild<QWidget*>("goal_badge_grip"); }
  QWidget* text() { return badge.findChild<QWidget*>("goal_badge_text"); }

  QWidget area;
  QWidget pane{&area};
  TabGoalBadge badge{"t1", &area};
  std::optional<std::pair<double, double>> moved;
  int taps = 0;
};

}  // namespace

TEST_F(TabGoalBadgeTest, ShownOnlyForAGoalWithText) {
  EXPECT_EQ(badge.objectName(), "goal_badge_t1");
  EXPECT_TRUE(badge.isVisible());
  badge.setGoal("   ");
  EXPECT_FALSE(badge.isVisible());
  badge.setGoal("  fix login ");
  EXPECT_TRUE(badge.isVisible());
  EXPECT_EQ(badge.goal(), "fix login");
  EXPECT_EQ(text()->parentWidget()->toolTip(), "Click to edit · drag to move");  // the whole pill's

  // The owner's hiding (another tab is active) holds whatever the goal.
  badge.hide();
  badge.setGoal("other");
  EXPECT_FALSE(badge.isVisible());

  EXPECT_FALSE(TabGoalBadge::shouldShow(""));
  EXPECT_FALSE(TabGoalBadge::shouldShow(" \t "));
  EXPECT_TRUE(TabGoalBadge::shouldShow(" x "));
}

TEST_F(TabGoalBadgeTest, SavedPlaceOrTheDefaultCorner) {
  const struct {
    double right, top;
    double stateRight, stateTop;
  } cases[] = {
      {-1, 300, 8, 8},
      {30, -1, 8, 8},
      {30, 50, 30, 50},
      {5000, 5000, 5000, 5000},  // kept as saved, drawn inside the area
  };
  for (const auto& c : cases) {
    badge.setSavedPosition(c.right, c.top);
    EXPECT_EQ(badge.stateRight(), c.stateRight) << c.right << "," << c.top;
    EXPECT_EQ(badge.stateTop(), c.stateTop) << c.right << "," << c.top;
  }
  badge.setSavedPosition(30, 50);
  // Right is measured from the area's right edge, and QRect::right() is one less than left plus
  // width, hence the +1: 600 - 30 = 570.
  EXPECT_EQ(badge.pillRect().right() + 1, 600 - 30);
  EXPECT_EQ(badge.pillRect().top(), 50);
  EXPECT_LE(badge.pillRect().width(), TabGoalBadge::kMaxRowWidth + 16);

  badge.setSavedPosition(5000, 5000);
  // A place of 5000, 5000 would put the pill off the area, so it is drawn with 40 pixels inside:
  // right edge at x 40, top at 400 - 40 = 360.
  EXPECT_EQ(badge.pillRect().right() + 1, 40);
  EXPECT_EQ(badge.pillRect().top(), 400 - 40);
}

TEST_F(TabGoalBadgeTest, DraggingTheGripMovesThePillAndReportsTheDraggedPlace) {
  badge.setSavedPosition(-1, -1);
  const QRect before = badge.pillRect();
  EXPECT_EQ(before.right() + 1, 600 - 8);
  EXPECT_EQ(before.top(), 8);

  // Far past the left edge: the pill stays with 40 pixels inside, the place is kept as dragged.
  const QPoint start = grip()->rect().center();
  QTest::mousePress(grip(), Qt::LeftButton, {}, start);
  QTest::mouseMove(grip(), start + QPoint(-2000, 30));
  // Nothing is reported while the button is still down.
  EXPECT_FALSE(moved);
  EXPECT_EQ(badge.pillRect().right() + 1, 40);
  EXPECT_EQ(badge.pillRect().top(), 38);
  QTest::mouseRelease(grip(), Qt::LeftButton, {}, grip()->mapFromGlobal(badge.mapToGlobal(QPoint(0, 0))));
  ASSERT_TRUE(moved);
  // The release point is the badge's top-left corner, yet the reported place is the last move's,
  // unclamped: 8 + 2000 from the right and 8 + 30 from the top.
  EXPECT_EQ(*moved, std::pair(2008.0, 38.0));
  EXPECT_EQ(badge.stateRight(), 2008);
  EXPECT_EQ(taps, 0);
}

TEST_F(TabGoalBadgeTest, ClickingTheTextTapsAndOtherPointsReachThePanes) {
  QTest::mouseClick(text(), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(moved);

  const QRect pill = badge.pillRect();
  EXPECT_EQ(area.childAt(pill.center()), text());
  // The badge covers the whole area, yet five pixels left of the pill the hit goes to the pane
  // beneath, so only the pill takes the mouse.
  EXPECT_EQ(area.childAt(QPoint(pill.left() - 5, pill.center().y())), &pane);
  EXPECT_EQ(area.childAt(QPoint(300, 300)), &pane);
}

TEST_F(TabGoalBadgeTest, BackgroundOpacityIsLimitedToZeroThroughOne) {
  const struct {
    double opacity;
    int alpha;
  } cases[] = {{1.5, 255}, {1, 255}, {0.5, 128}, {0, 0}, {-2, 0}};
  for (const auto& c : cases) {
    badge.setBackgroundOpacity(c.opacity);
    EXPECT_EQ(badge.backgroundAlpha(), c.alpha) << c.opacity;
  }
}
