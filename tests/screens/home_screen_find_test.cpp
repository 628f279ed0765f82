// Find in a pane and the window toolbar, with real shells offscreen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "home_screen_fixture.h"
#include "localization/app_localizations.h"
#include "services/terminal_session.h"
#include "terminal/terminal.h"
#include "terminal/view_controller.h"
#include "ui/app_theme.h"
#include "ui/clipboard_util.h"
#include "ui/notices.h"
#include "widgets/find_bar.h"
#include "widgets/menu_chip.h"
#include "widgets/terminal_pane.h"
#include "widgets/terminal_view.h"
#include "widgets/window_toolbar.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {
// Expectations use the localized text for a key, so they hold in whatever language the tests run.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

class HomeScreenFindTest : public HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    // Every clipboard slot is emptied before each test, so the slot chips start disabled and slot
    // checks see only this test's copies.
    for (int i = 0; i < ClipboardUtil::kSlotCount; ++i) ClipboardUtil::clearSlot(i);
  }
  TerminalSession* active() { return sessions.getActiveSession(); }
  TerminalPane* activePane() { return screen->paneFor(activeId()); }
  // Text straight into the active terminal, as if its program had printed it.
  void print(const std::string& text) { active()->emulator().write(text); }
  FindBar* bar() { return activePane()->findBar(); }
  QString counter() { return bar()->counter()->text(); }
  // Selecting first makes the typed text replace the previous query instead of adding to it; the
  // counter is read right after, so results follow the field as it changes.
  void typeQuery(const QString& text) {
    bar()->field()->selectAll();
    QTest::keyClicks(bar()->field(), text);
  }
  const std::vector<vt::SearchMark>& marks() { return active()->viewController().searchMarks(); }
  WindowToolbar* toolbar() { return screen->toolbar(); }
};
}  // namespace

TEST_F(HomeScreenFindTest, FindCountsStepsAroundAndCloses) {
  // Seventeen lines "hit 1" to "hit 17": "HIT" matches all of them without case, and the pattern
  // "hit 1\d" matches only hit 10 to hit 17, eight lines.
  for (int i = 1; i <= 17; ++i) print("hit " + std::to_string(i) + "\r\n");
  // The window's key for find (Command+F on macOS, Control+Shift+F elsewhere) from the terminal.
  const QKeyCombination key = ShortcutBindings::findShortcut();
  QTest::keyClick(activePane()->view(), key.key(), key.keyboardModifiers());
  ASSERT_TRUE(activePane()->findOpen());
  ASSERT_TRUE(bar()->isVisible());
  // Offscreen no widget may have focus, so either the field has it or nothing does.
  EXPECT_TRUE(bar()->field()->hasFocus() || !QApplication::focusWidget());
  EXPECT_EQ(counter(), tr_("app.find.no_results"));
  EXPECT_FALSE(bar()->nextButton()->isEnabled());

  typeQuery("HIT");
  EXPECT_EQ(counter(), "1 / 17");
  ASSERT_EQ(marks().size(), 17u);
  EXPECT_EQ(active()->emulator().rangeText(marks()[0].start, marks()[0].end), "hit");
  EXPECT_TRUE(bar()->previousButton()->isEnabled());

  // Matches wrap both ways: previous from 1 gives 17, next from 17 gives 1.
  QTest::keyClick(bar()->field(), Qt::Key_Return, Qt::ShiftModifier);  // previous from the first: the last
  EXPECT_EQ(counter(), "17 / 17");
  QTest::keyClick(bar()->field(), Qt::Key_Return);  // next from the last: the first
  EXPECT_EQ(counter(), "1 / 17");
  QTest::keyClick(bar()->field(), Qt::Key_Return);
  EXPECT_EQ(counter(), "2 / 17");
  // The mark index is zero-based: the counter's "2 / 17" is mark 1.
  EXPECT_EQ(active()->viewController().currentSearchMark(), 1);

  // Options search again at once.
  bar()->toggle(FindOption::caseSensitive)->click();
  // The text is all lower case, so a case-sensitive "HIT" finds nothing.
  EXPECT_EQ(counter(), tr_("app.find.no_results"));
  EXPECT_TRUE(bar()->toggle(FindOption::caseSensitive)->isChecked());
  bar()->toggle(FindOption::caseSensitive)->click();
  typeQuery("hit 1\\d");
  EXPECT_EQ(counter(), tr_("app.find.no_results"));  // literal: no "hit 1\d" in the text
  bar()->toggle(FindOption::regex)->click();
  EXPECT_EQ(counter(), "1 / 8");  // hit 10 .. hit 17

  // Escape closes and takes the marks away; the query stays for the next time.
  QTest::keyClick(bar()->field(), Qt::Key_Escape);
  EXPECT_FALSE(activePane()->findOpen());
  EXPECT_FALSE(bar()->isVisible());
  EXPECT_TRUE(marks().empty());
  // Reopening keeps the last query, selects it and searches again at once.
  screen->openFind();
  EXPECT_EQ(bar()->field()->text(), "hit 1\\d");
  EXPECT_EQ(bar()->field()->selectedText(), "hit 1\\d");  // typing replaces it
  EXPECT_EQ(counter(), "1 / 8");
}

TEST_F(HomeScreenFindTest, BadPatternShowsOnlyThatAndEmptyQueryNothing) {
  print("a [bracket]\r\n");
  screen->openFind();
  bar()->toggle(FindOption::regex)->click();
  typeQuery("[");
  EXPECT_EQ(counter(), tr_("app.find.bad_pattern"));
  // A bad pattern also turns the counter the theme's error colour.
  EXPECT_EQ(bar()->counter()->palette().color(QPalette::WindowText), AppTheme::current().error);
  EXPECT_FALSE(bar()->previousButton()->isEnabled());
  EXPECT_FALSE(bar()->nextButton()->isEnabled());
  EXPECT_TRUE(marks().empty());
  // As plain text "[" matches the single opening bracket in "a [bracket]".
  bar()->toggle(FindOption::regex)->click();  // a literal bracket is found
  EXPECT_EQ(counter(), "1 / 1");
  // Deleting the only character leaves an empty query, which shows no results and no marks.
  QTest::keyClick(bar()->field(), Qt::Key_Backspace);
  EXPECT_EQ(counter(), tr_("app.find.no_results"));
  EXPECT_TRUE(marks().empty());
}

TEST_F(HomeScreenFindTest, APaneThatGoesWithFindOpenTakesItsMarks) {
  print("needle\r\n");
  screen->model().split(activeId(), SplitAxis::vertical);
  // The original pane stays first in the tab; the split pane follows it.
  const QString first = idsOf(0)[0];
  sessions.setActiveSession(sessions.getSession(first));
  screen->openFind();
  TerminalPane* pane = screen->paneFor(first);
  ASSERT_TRUE(pane->findOpen());
  QTest::keyClicks(pane->findBar()->field(), "needle");
  ASSERT_EQ(sessions.getSession(first)->viewController().searchMarks().size(), 1u);
  // Moving the pane to a tab of its own makes a new pane for the session: the old one's marks go.
  screen->model().movePaneToNewTab();
  ASSERT_EQ(screen->tabs().size(), 2);
  // The replaced pane is deleted later; flushing deferred deletes lets its removal clear the
  // session's marks before they are checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old pane goes
  EXPECT_TRUE(sessions.getSession(first)->viewController().searchMarks().empty());
  EXPECT_FALSE(screen->paneFor(first)->findOpen());
}

TEST_F(HomeScreenFindTest, ToolbarFindButtonOpensTheFocusedPanesBar) {
  ASSERT_TRUE(toolbar()->isVisible());
  QToolButton* find = toolbar()->button("toolbar_find");
  ASSERT_TRUE(find);
  EXPECT_EQ(find->toolTip(), tr_("app.find.hint"));
  find->click();
  EXPECT_TRUE(activePane()->findOpen());
}

TEST_F(HomeScreenFindTest, SlotChipsFollowCopiesAndPastes) {
  auto chips = [&](int group) { return toolbar()->chips(group); };
  // Group 0 holds the copy chips and group 1 the paste chips, four slots each.
  ASSERT_EQ(chips(0).size(), 4);
  ASSERT_EQ(chips(1).size(), 4);
  for (MenuChip* chip : chips(1)) EXPECT_FALSE(chip->isEnabled());  // nothing to paste yet
  for (MenuChip* chip : chips(0)) EXPECT_TRUE(chip->isEnabled());

  // Without a selection: a notice, and slot 2 keeps what it had.
  screen->onToolbarCopySlot(1);
  // Slot index 1 is the second slot; with no selection the copy only raises a notice.
  ASSERT_TRUE(NoticeQueue::instance().current());
  EXPECT_EQ(NoticeQueue::instance().current()->body, tr_("app.terminal.nothing_to_copy"));
  EXPECT_FALSE(ClipboardUtil::slotHasContent(1));

  print("make test\r\n");
  const int64_t line = active()->emulator().firstLine();
  // The end column is included: columns 0 to 8 give the nine characters of "make test".
  active()->viewController().selectRange({line, 0}, {line, 8});
  chips(0)[0]->click();
  QCoreApplication::processEvents();  // chips act after their own click
  EXPECT_EQ(ClipboardUtil::readSlot(0), "make test");
  for (int group : {0, 1}) {
    MenuChip* chip = chips(group)[0];
    EXPECT_TRUE(chip->spec().highlighted);
    EXPECT_TRUE(chip->isEnabled());
    // The tooltip is the localized slot label with @n as the one-based number, an em dash, then
    // the slot's text.
    EXPECT_EQ(chip->toolTip(), tr_("app.clipboard.slot").replace("@n", "1") + QString::fromUtf8(" \u2014 ") + "make test");
  }
  // The second slot is still empty, so its paste chip stays disabled.
  EXPECT_FALSE(chips(1)[1]->isEnabled());

  // Pasting gives the slot to the program as typed input.
  QString typed;
  // Bytes the emulator sends on to the program are caught here, so the paste can be seen as typed
  // input.
  active()->emulator().onOutput = [&typed](std::string bytes) { typed += QString::fromStdString(bytes); };
  chips(1)[0]->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(typed.contains("make test")) << typed.toStdString();
}

TEST_F(HomeScreenFindTest, HidingTheToolbarFromItsMenuSurvivesARestart) {
  toolbar()->onContextMenu(screen->mapToGlobal(QPoint(50, 50)));
  QCoreApplication::processEvents();
  auto* menu = screen->findChild<QMenu*>("toolbar_context_menu");
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 1);
  // The action is identified by its data, which does not depend on the language.
  EXPECT_EQ(menu->actions()[0]->data().toString(), "hide_toolbar");
  EXPECT_EQ(menu->actions()[0]->text(), tr_("app.menu.hide_toolbar"));
  menu->actions()[0]->trigger();
  QCoreApplication::processEvents();
  EXPECT_FALSE(toolbar()->isVisible());
  // The choice is stored in the config's terminal section under show_toolbar, whose default is
  // shown.
  EXPECT_FALSE(config.getSectionBool("show_toolbar", "terminal", true));

  restartWindow();
  EXPECT_FALSE(screen->toolbarShown());
  EXPECT_FALSE(toolbar()->isVisible());
  // With the toolbar hidden, the first entry of the second app menu offers to show it again.
  EXPECT_EQ(entryLabel(screen->buildAppMenus()[1].entries[0]), tr_("app.menu.show_toolbar"));
}
