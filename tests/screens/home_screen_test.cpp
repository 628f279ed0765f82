// The main window offscreen, with real shells: tab and pane operations, focus, titles, saving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "home_screen_fixture.h"
#include "services/terminal_session.h"
#include "terminal/terminal.h"
#include "widgets/split_container.h"
#include "widgets/terminal_pane.h"
#include "widgets/terminal_view.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {
// Whether the pane of a session shows a text on its screen: typed into the shell, the text
// must come back into the pane's own view, repainted.
bool paneEchoes(HomeScreen& screen, SessionManager& sessions, const QString& session, const QString& word) {
  TerminalPane* pane = screen.paneFor(session);
  TerminalSession* s = sessions.getSession(session);
  if (!pane || !pane->view() || !s) return false;
  QTest::qWait(200);  // repaints of the change itself (focus, layout) are done
  const int frames = pane->view()->framesPainted();
  s->onTerminalOutput(("echo " + word + "\n").toStdString());
  const bool shown = test::waitUntil(
      [&] { return QString::fromStdString(s->emulator().bufferText()).count(word) >= 2; }, 10s);
  return shown && test::waitUntil([&] { return pane->view()->framesPainted() > frames; }, 5s);
}

QString systemCwd(TerminalSession* s) { return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(s->pid())).canonicalFilePath(); }
}  // namespace


TEST_F(HomeScreenTest, FirstTabFromTheCommandLineAndTheTitle) {
  ASSERT_EQ(screen->tabs().size(), 1);
  EXPECT_EQ(screen->windowTitleText(), "pylon | #1");
  EXPECT_EQ(sessions.getActiveSession()->startDir(), home.path());
}

TEST_F(HomeScreenTest, SplitInABackgroundTabChangesThatTab) {
  const QString first = activeId();
  screen->model().newTabBeside();
  ASSERT_EQ(screen->tabs().size(), 2);
  EXPECT_EQ(screen->activeTabIndex(), 1);
  screen->model().split(first, SplitAxis::vertical);
  EXPECT_EQ(idsOf(0).size(), 2);
  EXPECT_EQ(idsOf(1).size(), 1);
  EXPECT_EQ(screen->activeTabIndex(), 1);
  // The split is saved with the workspace.
  const Json saved = config.getSection("workspace");
  EXPECT_EQ(saved["tabs"][0]["layout"]["type"], "split");
}

TEST_F(HomeScreenTest, FocusIsRememberedPerTab) {
  const QString first = activeId();
  screen->model().split(first, SplitAxis::horizontal);
  const QString second = idsOf(0)[1];
  sessions.setActiveSession(sessions.getSession(second));
  screen->model().newTabBeside();
  screen->model().selectTab(0);
  EXPECT_EQ(activeId(), second);
}

TEST_F(HomeScreenTest, ClosingPanesAndTabs) {
  const QString first = activeId();
  screen->model().split(first, SplitAxis::vertical);
  screen->closePaneNow(first);
  EXPECT_EQ(idsOf(0).size(), 1);
  EXPECT_EQ(sessions.getSession(first), nullptr);

  // Pinned single-pane tab with a running shell: nothing closes.
  screen->model().newTabBeside();
  screen->model().newTabBeside();
  ASSERT_EQ(screen->tabs().size(), 3);
  const_cast<TabItem&>(screen->tabs()[2]).pinned = true;
  screen->closePaneNow(idsOf(2)[0]);
  EXPECT_EQ(screen->tabs().size(), 3);

  // Closing the second tab while it is shown shows the one that followed.
  screen->model().selectTab(1);
  const QString thirdTabId = screen->tabs()[2].id;
  screen->model().closeTab(1);
  EXPECT_EQ(screen->tabs().size(), 2);
  EXPECT_EQ(screen->tabs()[screen->activeTabIndex()].id, thirdTabId);
}

TEST_F(HomeScreenTest, MoveFlipEvenAndMoveToNewTab) {
  const QString a = activeId();
  screen->model().split(a, SplitAxis::vertical);
  const QString b = idsOf(0)[1];
  EXPECT_TRUE(screen->model().canMovePane(a, PaneDirection::right));
  screen->model().movePane(a, PaneDirection::right);
  EXPECT_EQ(idsOf(0), QStringList({b, a}));
  screen->model().flipSplit(a);
  EXPECT_EQ(asSplit(screen->tabs()[0].root)->axis, SplitAxis::horizontal);
  asSplit(screen->tabs()[0].root)->ratio = 0.8;
  screen->model().evenOut();
  EXPECT_DOUBLE_EQ(asSplit(screen->tabs()[0].root)->ratio, 0.5);
  sessions.setActiveSession(sessions.getSession(a));
  screen->model().movePaneToNewTab();
  ASSERT_EQ(screen->tabs().size(), 2);
  EXPECT_EQ(idsOf(1), QStringList({a}));
  EXPECT_EQ(idsOf(0), QStringList({b}));
  // A single-pane tab has nothing to move.
  screen->model().movePaneToNewTab();
  EXPECT_EQ(screen->tabs().size(), 2);
}

TEST_F(HomeScreenTest, AnExitedShellClosesItsPane) {
  const QString a = activeId();
  screen->model().split(a, SplitAxis::vertical);
  sessions.getSession(a)->onTerminalOutput("exit\n");
  ASSERT_TRUE(test::waitUntil([&] { return idsOf(0).size() == 1; }, 10s));
  EXPECT_FALSE(idsOf(0).contains(a));
}

TEST_F(HomeScreenTest, ClosingTheWindowKeepsTheWorkspaceWhileTheShellsEnd) {
  screen->model().split(activeId(), SplitAxis::vertical);
  screen->model().newTabBeside();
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

// A pane rebuilt for the same session (after a split, a close, a move to a new tab) used to
// lose its repaints to the teardown of the pane it replaced.
TEST_F(HomeScreenTest, PanesKeepDrawingAfterEveryChangeOfTheTree) {
  const QString a = activeId();
  screen->model().split(a, SplitAxis::vertical);
  const QString b = idsOf(0)[1];
  QApplication::processEvents();
  EXPECT_TRUE(paneEchoes(*screen, sessions, a, "after-split-a"));
  EXPECT_TRUE(paneEchoes(*screen, sessions, b, "after-split-b"));

  sessions.setActiveSession(sessions.getSession(a));
  screen->model().movePaneToNewTab();
  QApplication::processEvents();
  EXPECT_TRUE(paneEchoes(*screen, sessions, a, "moved-a"));  // the new tab is shown
  screen->model().selectTab(0);
  EXPECT_TRUE(paneEchoes(*screen, sessions, b, "moved-away-b"));

  screen->model().selectTab(1);
  screen->model().split(a, SplitAxis::horizontal);
  const QString c = idsOf(1)[1];
  screen->closePaneNow(c);
  QApplication::processEvents();
  EXPECT_TRUE(paneEchoes(*screen, sessions, a, "after-close-a"));
}

// A shell that never reports its directory (no OSC 7) is asked through the system.
TEST_F(HomeScreenTest, SplitsAndTheSavedWorkspaceFollowTheShellsDirectory) {
  const QString a = activeId();
  const QString target = QDir(home.path()).filePath("work dir");
  ASSERT_TRUE(QDir().mkpath(target));
  sessions.getSession(a)->onTerminalOutput(("cd '" + target + "'\n").toStdString());
  ASSERT_TRUE(test::waitUntil([&] { return systemCwd(sessions.getSession(a)) == target; }, 10s));

  screen->model().split(a, SplitAxis::vertical);
  TerminalSession* b = sessions.getSession(idsOf(0)[1]);
  EXPECT_EQ(b->startDir(), target);
  ASSERT_TRUE(test::waitUntil([&] { return b->pid() > 0 && systemCwd(b) == target; }, 10s));
  screen->persistWorkspace();
  const Json saved = config.getSection("workspace")["tabs"][0]["layout"];
  EXPECT_EQ(saved["first"]["cwd"], "$HOME/work dir");  // saved in its portable form
  EXPECT_EQ(saved["second"]["cwd"], "$HOME/work dir");

  restartWindow();
  for (const QString& id : idsOf(0)) EXPECT_EQ(sessions.getSession(id)->startDir(), target);
}

// An OSC 7 report names the directory until the shell moves without reporting again.
TEST_F(HomeScreenTest, AReportedDirectoryWinsUntilTheShellMoves) {
  TerminalSession* s = sessions.getActiveSession();
  ASSERT_TRUE(test::waitUntil([&] { return s->pid() > 0 && !systemCwd(s).isEmpty(); }, 10s));
  s->emulator().write("\x1b]7;file://remote/srv/app\x07");
  EXPECT_EQ(s->currentDirectory(), "/srv/app");
  s->onTerminalOutput("cd /\n");
  ASSERT_TRUE(test::waitUntil([&] { return systemCwd(s) == "/"; }, 10s));
  EXPECT_EQ(s->currentDirectory(), "/");
}

// Reverse video (DECSCNM) reverses the pane's margin with its cells.
TEST_F(HomeScreenTest, ReverseVideoTakesThePaneMarginToo) {
  TerminalPane* pane = screen->paneFor(activeId());
  ASSERT_NE(pane, nullptr);
  sessions.getActiveSession()->emulator().write("\x1b[?5h");
  QApplication::processEvents();
  const QImage image = pane->grab().toImage();
  const QRgb foreground = pane->view()->theme().foreground;
  for (int x : {0, 3, 7}) {
    EXPECT_EQ(image.pixel(x, image.height() / 2) & 0xFFFFFF, foreground & 0xFFFFFF) << "x " << x;
  }
}
