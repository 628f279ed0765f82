// The window's menus, shortcuts, zoom and view toggles, with real shells offscreen.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "home_screen_fixture.h"
#include "localization/app_localizations.h"
#include "services/terminal_session.h"
#include "widgets/app_menu_bar.h"
#include "widgets/terminal_pane.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {
// Looks up the localized text for a key, so the expectations follow whatever the current locale
// renders instead of fixed English.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

// Collects each entry's label through entryLabel in menu order; the expectations below show
// separators as empty strings.
QStringList labelsOf(const AppMenu& menu) {
  QStringList labels;
  for (const auto& entry : menu.entries) labels << entryLabel(entry);
  return labels;
}

// Drives the menus through the real in-window menu bar, as a click would, and reads the active
// pane's font size.
class HomeScreenMenusTest : public HomeScreenTest {
 protected:
  // Chooses an entry of a top-level menu as a user would.
  void choose(int menuIndex, const QString& label) {
    // The bar's top-level actions follow the order of buildAppMenus, so index 1 is View and index
    // 4 is Window.
    QMenu* menu = screen->appMenuBar()->actions()[menuIndex]->menu();
    // The signal is emitted by hand so that any entries the menu fills in on show exist before the
    // search.
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
      if (action->text() == label) {
        action->trigger();
        QCoreApplication::processEvents();  // entries run queued
        return;
      }
    }
    // A label that matches no action fails the test here instead of silently doing nothing.
    FAIL() << "no entry " << label.toStdString();
  }
  // A size of 0 means the pane has no size of its own, as the freshly split pane shows below.
  double fontSizeOfActive() { return sessions.getActiveSession()->appearance().fontSize; }
  TerminalView* activeView() { return screen->paneFor(activeId())->view(); }
};
}  // namespace

// The first title is the literal program name and is not translated; the rest come from
// localization keys.
TEST_F(HomeScreenMenusTest, SixMenusInOrderWithTheirEntries) {
  const QList<AppMenu> menus = screen->buildAppMenus();
  QStringList titles;
  for (const AppMenu& m : menus) titles << m.label;
  EXPECT_EQ(titles, QStringList({"pylon", tr_("app.menu.view"), tr_("app.menu.terminal"), tr_("app.menu.tools"),
                                 tr_("app.menu.window"), tr_("app.menu.help")}));
  // Index 2 is the Terminal menu; each "" marks a separator at that position.
  EXPECT_EQ(labelsOf(menus[2]),
            QStringList({tr_("app.menu.new_tab"), tr_("app.tab.jump_title"), "", tr_("app.terminal.split_vertical"),
                         tr_("app.terminal.split_horizontal"), tr_("app.terminal.even_panes"),
                         tr_("app.terminal.close_pane"), tr_("app.terminal.restart"), "", tr_("app.menu.find"), "",
                         tr_("app.menu.move_pane_new_tab")}));
  // The in-window bar shows the system-provided entries with working labels.
  QMenu* window = screen->appMenuBar()->actions()[4]->menu();
  emit window->aboutToShow();
  // The Window menu holds exactly two entries, and minimize comes first.
  ASSERT_EQ(window->actions().size(), 2);
  EXPECT_EQ(window->actions()[0]->text(), tr_("app.menu.minimize"));
}

// Each call to buildAppMenus rebuilds from the current state, so the restart entry shows in menus
// 0 and 5 only after setStagedUpdate.
TEST_F(HomeScreenMenusTest, RestartToUpdateAppearsInBothMenusOnceStaged) {
  const QString restart = tr_("app.update.restart_ready");
  EXPECT_FALSE(labelsOf(screen->buildAppMenus()[0]).contains(restart));
  EXPECT_FALSE(labelsOf(screen->buildAppMenus()[5]).contains(restart));
  screen->setStagedUpdate("0.0.2");
  EXPECT_TRUE(labelsOf(screen->buildAppMenus()[0]).contains(restart));
  EXPECT_TRUE(labelsOf(screen->buildAppMenus()[5]).contains(restart));
}

// Each toggle flips the wording of its own entry and writes its key under the "terminal" section.
TEST_F(HomeScreenMenusTest, ViewTogglesFlipTheirLabelsAndWriteTheConfiguration) {
  EXPECT_EQ(labelsOf(screen->buildAppMenus()[1])[0], tr_("app.menu.hide_toolbar"));
  choose(1, tr_("app.menu.hide_toolbar"));
  EXPECT_FALSE(screen->toolbarShown());
  EXPECT_EQ(labelsOf(screen->buildAppMenus()[1])[0], tr_("app.menu.show_toolbar"));
  // The default of true makes this fail when the key is missing, so it proves that false was
  // actually written.
  EXPECT_FALSE(config.getSectionBool("show_toolbar", "terminal", true));

  // The default of "" likewise makes an unwritten colour mode fail.
  choose(1, tr_("app.menu.color_mono"));
  EXPECT_EQ(config.getSectionString("color_mode", "terminal", ""), "mono");
  choose(1, tr_("app.menu.color_full"));
  EXPECT_EQ(config.getSectionString("color_mode", "terminal", ""), "full");

  choose(1, tr_("app.menu.focus_highlight_off"));
  EXPECT_FALSE(screen->focusHighlight());
  EXPECT_FALSE(config.getSectionBool("focus_highlight", "terminal", true));
  // Entry 2 of View is the focus highlight toggle, which now offers to turn it back on.
  EXPECT_EQ(labelsOf(screen->buildAppMenus()[1])[2], tr_("app.menu.focus_highlight_on"));
}

// The first zoom step starts from the default, 13 + 1 = 14; each pane's size is kept and restored
// on its own.
TEST_F(HomeScreenMenusTest, ZoomIsPerPaneClampedAndSurvivesARestart) {
  config.setSectionValue("default_font_size", "terminal", 13);
  screen->reloadSettings();
  screen->zoomIn();
  EXPECT_EQ(fontSizeOfActive(), 14);
  const QString first = activeId();
  screen->model().split(first, SplitAxis::vertical);  // the new pane is active and unzoomed
  // The pane made by the split is active now, so the size read here is the new pane's own.
  EXPECT_EQ(fontSizeOfActive(), 0);

  // Sixty steps overshoot both ends, so the results show the clamps at 6 and 48.
  for (int i = 0; i < 60; ++i) screen->zoomOut();
  EXPECT_EQ(fontSizeOfActive(), 6);
  for (int i = 0; i < 60; ++i) screen->zoomIn();
  EXPECT_EQ(fontSizeOfActive(), 48);
  EXPECT_EQ(activeView()->textStyle().fontSize, 48);  // the pane draws at its own size

  // The restart reopens the window over the saved workspace, so both per-pane sizes must come back
  // from it.
  restartWindow();
  const QStringList ids = idsOf(0);
  ASSERT_EQ(ids.size(), 2);
  EXPECT_EQ(sessions.getSession(ids[0])->appearance().fontSize, 14);
  EXPECT_EQ(sessions.getSession(ids[1])->appearance().fontSize, 48);
  sessions.setActiveSession(sessions.getSession(ids[1]));
  // zoomReset acts on the active session, which is why the second pane is made active first.
  screen->zoomReset();
  EXPECT_EQ(sessions.getSession(ids[1])->appearance().fontSize, 0);
  restartWindow();
  // A reset size of 0 is saved as well and is still 0 after a second restart.
  EXPECT_EQ(sessions.getSession(idsOf(0)[1])->appearance().fontSize, 0);
}

// Keys typed into a terminal view still reach the window shortcuts; Control+Shift+T twice leaves
// three tabs.
TEST_F(HomeScreenMenusTest, KeysFromTheTerminalReachTheWindowShortcuts) {
  const Qt::KeyboardModifiers command = ShortcutBindings::commandModifier();
  const Qt::KeyboardModifiers control = ShortcutBindings::controlModifier();
  QTest::keyClick(activeView(), Qt::Key_T, control | Qt::ShiftModifier);
  QTest::keyClick(activeView(), Qt::Key_T, control | Qt::ShiftModifier);
  ASSERT_EQ(screen->tabs().size(), 3);
  screen->model().selectTab(0);

  QTest::keyClick(activeView(), Qt::Key_9, command);  // always the last tab
  EXPECT_EQ(screen->activeTabIndex(), 2);
  QTest::keyClick(activeView(), Qt::Key_5, command);  // beyond the last tab: nothing
  EXPECT_EQ(screen->activeTabIndex(), 2);
  QTest::keyClick(activeView(), Qt::Key_2, command);
  EXPECT_EQ(screen->activeTabIndex(), 1);

  // Control+W and Control+1 are not bound: the program gets them.
  QTest::keyClick(activeView(), Qt::Key_W, control);
  QTest::keyClick(activeView(), Qt::Key_1, control);
  EXPECT_EQ(screen->tabs().size(), 3);
  EXPECT_EQ(screen->activeTabIndex(), 1);

  // Held keys repeat their action.
  config.setSectionValue("default_font_size", "terminal", 13);
  screen->reloadSettings();
  for (int i = 0; i < 3; ++i) {
    // The last argument marks presses after the first as auto-repeat; each of the three presses
    // zooms one step, 13 + 3 = 16.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Equal, control, QString(), i > 0);
    QCoreApplication::sendEvent(activeView(), &press);
  }
  EXPECT_EQ(fontSizeOfActive(), 16);

  QTest::keyClick(activeView(), Qt::Key_W, control | Qt::ShiftModifier);
  // The tab count is polled because the tab is not yet gone when keyClick returns.
  ASSERT_TRUE(test::waitUntil([&] { return screen->tabs().size() == 2; }, 5s));
}

// With a single tab the returned task is already finished when showTabJump returns.
TEST_F(HomeScreenMenusTest, TabJumpWithOneTabOnlyExplains) {
  // No picker opens: the command ends at once with its notice.
  auto task = screen->showTabJump();
  EXPECT_TRUE(task.isReady());
}
