// The main window offscreen, with real shells: tab and pane operations, focus, titles, saving.
#include <gtest/gtest.h>

#include <QTest>

#include "home_screen_fixture.h"
#include "services/terminal_session.h"
#include "widgets/split_container.h"

using namespace pylon;
using namespace std::chrono_literals;


TEST_F(HomeScreenTest, FirstTabFromTheCommandLineAndTheTitle) {
  ASSERT_EQ(screen->tabs().size(), 1);
  EXPECT_EQ(screen->windowTitleText(), "pylon | #1");
  EXPECT_EQ(sessions.getActiveSession()->startDir(), home.path());
}

TEST_F(HomeScreenTest, SplitInABackgroundTabChangesThatTab) {
  const QString first = activeId();
  screen->newTab();
  ASSERT_EQ(screen->tabs().size(), 2);
  EXPECT_EQ(screen->activeTabIndex(), 1);
  screen->handleSplit(first, SplitAxis::vertical);
  EXPECT_EQ(idsOf(0).size(), 2);
  EXPECT_EQ(idsOf(1).size(), 1);
  EXPECT_EQ(screen->activeTabIndex(), 1);
  // The split is saved with the workspace.
  const Json saved = config.getSection("workspace");
  EXPECT_EQ(saved["tabs"][0]["layout"]["type"], "split");
}

TEST_F(HomeScreenTest, FocusIsRememberedPerTab) {
  const QString first = activeId();
  screen->handleSplit(first, SplitAxis::horizontal);
  const QString second = idsOf(0)[1];
  sessions.setActiveSession(sessions.getSession(second));
  screen->newTab();
  screen->selectTab(0);
  EXPECT_EQ(activeId(), second);
}

TEST_F(HomeScreenTest, ClosingPanesAndTabs) {
  const QString first = activeId();
  screen->handleSplit(first, SplitAxis::vertical);
  screen->closePaneNow(first);
  EXPECT_EQ(idsOf(0).size(), 1);
  EXPECT_EQ(sessions.getSession(first), nullptr);

  // Pinned single-pane tab with a running shell: nothing closes.
  screen->newTab();
  screen->newTab();
  ASSERT_EQ(screen->tabs().size(), 3);
  const_cast<TabItem&>(screen->tabs()[2]).pinned = true;
  screen->closePaneNow(idsOf(2)[0]);
  EXPECT_EQ(screen->tabs().size(), 3);

  // Closing the second tab while it is shown shows the one that followed.
  screen->selectTab(1);
  const QString thirdTabId = screen->tabs()[2].id;
  screen->closeTab(1);
  EXPECT_EQ(screen->tabs().size(), 2);
  EXPECT_EQ(screen->tabs()[screen->activeTabIndex()].id, thirdTabId);
}

TEST_F(HomeScreenTest, MoveFlipEvenAndMoveToNewTab) {
  const QString a = activeId();
  screen->handleSplit(a, SplitAxis::vertical);
  const QString b = idsOf(0)[1];
  EXPECT_TRUE(screen->canMovePane(a, PaneDirection::right));
  screen->movePane(a, PaneDirection::right);
  EXPECT_EQ(idsOf(0), QStringList({b, a}));
  screen->flipSplitAxis(a);
  EXPECT_EQ(asSplit(screen->tabs()[0].root)->axis, SplitAxis::horizontal);
  asSplit(screen->tabs()[0].root)->ratio = 0.8;
  screen->evenOutPanes();
  EXPECT_DOUBLE_EQ(asSplit(screen->tabs()[0].root)->ratio, 0.5);
  sessions.setActiveSession(sessions.getSession(a));
  screen->movePaneToNewTab();
  ASSERT_EQ(screen->tabs().size(), 2);
  EXPECT_EQ(idsOf(1), QStringList({a}));
  EXPECT_EQ(idsOf(0), QStringList({b}));
  // A single-pane tab has nothing to move.
  screen->movePaneToNewTab();
  EXPECT_EQ(screen->tabs().size(), 2);
}

TEST_F(HomeScreenTest, AnExitedShellClosesItsPane) {
  const QString a = activeId();
  screen->handleSplit(a, SplitAxis::vertical);
  sessions.getSession(a)->onTerminalOutput("exit\n");
  ASSERT_TRUE(test::waitUntil([&] { return idsOf(0).size() == 1; }, 10s));
  EXPECT_FALSE(idsOf(0).contains(a));
}

TEST_F(HomeScreenTest, ClosingTheWindowKeepsTheWorkspaceWhileTheShellsEnd) {
  screen->handleSplit(activeId(), SplitAxis::vertical);
  screen->newTab();
  ASSERT_EQ(screen->tabs().size(), 2);
  bool closed = false;
  QObject::connect(screen.get(), &HomeScreen::closed, [&] { closed = true; });
  screen->close();
  ASSERT_TRUE(test::waitUntil([&] { return closed; }, 20s));
  // Let the ended shells' exit reports and any late save run.
  QTest::qWait(700);
  const Json saved = config.getSection("workspace");
  ASSERT_EQ(saved["tabs"].size(), 2u);
  EXPECT_EQ(saved["tabs"][0]["layout"]["type"], "split");
  EXPECT_EQ(screen->tabs().size(), 2);
}
