// Tab order, pins and decoration commands of the main window, with real shells offscreen.
#include <gtest/gtest.h>

#include "home_screen_fixture.h"

using namespace pylon;

namespace {
class HomeScreenTabsTest : public HomeScreenTest {
 protected:
  // Opens tabs until there are n; returns their ids in order.
  QStringList openTabs(int n) {
    while (screen->tabs().size() < n) screen->newTab();
    return tabIds();
  }
  QStringList tabIds() const {
    QStringList ids;
    for (const TabItem& t : screen->tabs()) ids << t.id;
    return ids;
  }
  QString shownId() const { return screen->tabs()[screen->activeTabIndex()].id; }
};
}  // namespace

TEST_F(HomeScreenTabsTest, DraggingKeepsPinnedTabsFirstAndTheShownTab) {
  const QStringList ids = openTabs(3);  // [P1, A, B]
  const QString p1 = ids[0], a = ids[1], b = ids[2];
  screen->togglePinTab(0);
  screen->selectTab(1);  // A shown

  screen->onReorderTabs(2, 0);  // B to the front: back behind the pinned tab
  EXPECT_EQ(tabIds(), QStringList({p1, b, a}));
  EXPECT_EQ(shownId(), a);
  const Json saved = config.getSection("workspace");
  EXPECT_EQ(saved["tabs"][0]["pinned"], true);

  // Onto its own place (before or after itself): nothing changes.
  screen->onReorderTabs(1, 1);
  screen->onReorderTabs(1, 2);
  screen->onReorderTabs(7, 0);
  EXPECT_EQ(tabIds(), QStringList({p1, b, a}));

  // Dragging the pinned tab among the others sends it back to the end of the pinned group.
  screen->onReorderTabs(0, 3);
  EXPECT_EQ(tabIds(), QStringList({p1, b, a}));
  screen->onReorderTabs(2, 1);  // A before B
  EXPECT_EQ(tabIds(), QStringList({p1, a, b}));
  EXPECT_EQ(shownId(), a);
}

TEST_F(HomeScreenTabsTest, PinningMovesToTheEndOfThePinnedGroup) {
  QStringList ids = openTabs(4);  // [P1, A, B, C]
  screen->togglePinTab(0);
  screen->togglePinTab(3);
  EXPECT_EQ(tabIds(), QStringList({ids[0], ids[3], ids[1], ids[2]}));

  // Unpinning P1 in [P1, P2, A, B] puts it at the front of the unpinned ones.
  ids = tabIds();
  screen->togglePinTab(0);
  EXPECT_EQ(tabIds(), QStringList({ids[1], ids[0], ids[2], ids[3]}));
  EXPECT_FALSE(screen->tabs()[1].pinned);
}

TEST_F(HomeScreenTabsTest, ResetStyleKeepsNameIconGoalAndPin) {
  openTabs(2);
  TabItem& tab = const_cast<TabItem&>(screen->tabs()[0]);
  tab.title = "api";
  tab.goal = "fix login";
  tab.iconName = "bug";
  tab.textColor = "#ff0000";
  tab.tabColor = "#00ff00";
  screen->togglePinTab(0);
  screen->resetTabStyle(0);
  const TabItem& after = screen->tabs()[0];
  EXPECT_EQ(after.textColor, "");
  EXPECT_EQ(after.tabColor, "");
  EXPECT_EQ(after.title, "api");
  EXPECT_EQ(after.goal, "fix login");
  EXPECT_EQ(after.iconName, "bug");
  EXPECT_TRUE(after.pinned);
  EXPECT_EQ(config.getSection("workspace")["tabs"][0]["icon_name"], "bug");
}

TEST_F(HomeScreenTabsTest, GoalBadgePlaceIsSavedForTheShownTab) {
  openTabs(2);
  screen->onGoalBadgeMoved(120, 40);
  const Json saved = config.getSection("workspace");
  EXPECT_EQ(saved["tabs"][1]["goal_badge_right"], 120.0);
  EXPECT_EQ(saved["tabs"][1]["goal_badge_top"], 40.0);
  EXPECT_EQ(saved["tabs"][0]["goal_badge_right"], -1.0);
}
