// The main window's tab dialogs, strip and menu with real shells offscreen (the tab model's
// own rules are tested without shells in tests/models).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "dlg/app_color_picker_dialog.h"
#include "dlg/app_list_picker_dialog.h"
#include "dlg/app_rename_dialog.h"
#include "home_screen_fixture.h"
#include "services/terminal_session.h"
#include "ui/tab_label_util.h"
#include "widgets/app_text_field.h"
#include "widgets/tab_goal_badge.h"
#include "widgets/tab_strip.h"
#include "dlg/dialog_test_support.h"

using namespace pylon;

namespace {

using pylon::test::openDialog;
// Adds helpers that open tabs and read their ids.
class HomeScreenTabsTest : public HomeScreenTest {
 protected:
  // Opens tabs until there are n; returns their ids in order.
  QStringList openTabs(int n) {
    while (screen->tabs().size() < n) screen->model().newTabBeside();
    return tabIds();
  }
  QStringList tabIds() const {
    QStringList ids;
    for (const TabItem& t : screen->tabs()) ids << t.id;
    return ids;
  }
  // The id of the tab at activeTabIndex.
  QString shownId() const { return screen->tabs()[screen->activeTabIndex()].id; }
};
}  // namespace

namespace {
// The visible dialog of a type, once it has opened.

void answerRename(const QString& text) {
  // Waits for the visible rename dialog; on failure ASSERT_NE returns from this helper only, and
  // the caller's await then fails.
  auto* dialog = openDialog<AppRenameDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->field()->edit()->setText(text);
  // Return accepts the dialog with the text just typed.
  QTest::keyClick(dialog->field()->edit(), Qt::Key_Return);
}
}  // namespace

// A typed label equal to the automatic one keeps the tab automatic, surrounding blanks are
// trimmed, and an empty answer goes back to the automatic label.
TEST_F(HomeScreenTabsTest, RenameKeepsAnAcceptedAutomaticLabelAutomatic) {
  openTabs(2);
  TerminalSession* shell = sessions.getSession(idsOf(0)[0]);
  // The printf makes the shell emit an OSC 0 title sequence, which becomes the session title.
  shell->onTerminalOutput("printf '\\033]0;build-box\\007'\n");
  ASSERT_TRUE(test::waitUntil([&] { return shell->title() == "build-box"; }, std::chrono::seconds(10)));
  EXPECT_EQ(TabLabelUtil::displayLabel(screen->tabs()[0], sessions), "build-box");

  // The rename runs as a task: the dialog is answered first, and the task is awaited afterwards.
  auto task = screen->renameTab(0);
  answerRename("build-box");
  test::await(std::move(task));
  EXPECT_EQ(screen->tabs()[0].title, "");  // still follows the shell

  task = screen->renameTab(0);
  // "  api  " is saved trimmed as "api" and becomes the label shown on the strip chip.
  answerRename("  api  ");
  test::await(std::move(task));
  EXPECT_EQ(screen->tabs()[0].title, "api");
  EXPECT_EQ(screen->tabStrip()->chipFor(screen->tabs()[0].id)->shownLabel(), "api");

  task = screen->renameTab(0);
  answerRename("");
  test::await(std::move(task));
  EXPECT_EQ(screen->tabs()[0].title, "");
  EXPECT_EQ(TabLabelUtil::displayLabel(screen->tabs()[0], sessions), "build-box");
}

// The goal is trimmed, and the window title gets "#2 · goal"; only a tab that has a goal has a
// badge.
TEST_F(HomeScreenTabsTest, GoalShowsItsBadgeOverTheTabAndInTheTitle) {
  openTabs(2);
  auto task = screen->setTabGoal(1);
  answerRename("  deploy staging ");
  test::await(std::move(task));
  EXPECT_EQ(screen->tabs()[1].goal, "deploy staging");
  EXPECT_EQ(screen->windowTitleText(), QString::fromUtf8("pylon | #2 \u00B7 deploy staging"));
  TabGoalBadge* badge = screen->goalBadgeAt(1);
  ASSERT_NE(badge, nullptr);
  EXPECT_TRUE(badge->isVisible());
  // The badge's object name is "goal_badge_" followed by its tab id.
  EXPECT_EQ(badge->objectName(), "goal_badge_" + screen->tabs()[1].id);
  EXPECT_EQ(screen->goalBadgeAt(0), nullptr);

  // A goal of blanks is no goal: the badge goes.
  task = screen->setTabGoal(1);
  // The badge pointer taken earlier is checked again: the same widget is now hidden, and the title
  // falls back to "pylon | #2".
  answerRename("   ");
  test::await(std::move(task));
  EXPECT_FALSE(badge->isVisible());
  EXPECT_EQ(screen->windowTitleText(), "pylon | #2");
}

// The picker holds one item per tab, each with the tab id as its value; Return on row 1 selects
// tab index 1.
TEST_F(HomeScreenTabsTest, JumpPickerListsTabsAndSelectsThePickedOne) {
  openTabs(3);
  screen->model().setTitle(screen->tabs()[1].id, "api");
  screen->model().setGoal(screen->tabs()[1].id, "fix login");
  auto task = screen->showTabJump();
  auto* picker = openDialog<AppListPickerDialog>();
  ASSERT_NE(picker, nullptr);
  const QList<PickerItem> items = picker->visibleItems();
  ASSERT_EQ(items.size(), 3);
  // startsWith pins only the "#n · title · goal" part of the label, not anything after it.
  EXPECT_TRUE(items[1].label.startsWith(QString::fromUtf8("#2 \u00B7 api \u00B7 fix login"))) << items[1].label.toStdString();
  EXPECT_EQ(items[0].value, screen->tabs()[0].id);
  picker->list()->setCurrentRow(1);
  QTest::keyClick(picker->list(), Qt::Key_Return);
  test::await(std::move(task));
  EXPECT_EQ(screen->activeTabIndex(), 1);
}

TEST_F(HomeScreenTabsTest, TheStripFollowsTheTabsAndItsMenuDispatches) {
  // isVisibleTo tests visibility relative to the window; with a single tab the strip is hidden.
  EXPECT_FALSE(screen->tabStrip()->isVisibleTo(screen.get()));  // one tab: no strip
  openTabs(2);
  EXPECT_TRUE(screen->tabStrip()->isVisibleTo(screen.get()));
  EXPECT_EQ(screen->tabStrip()->chipIds(), QStringList({screen->tabs()[0].id, screen->tabs()[1].id}));

  const QString second = screen->tabs()[1].id;
  // Pinning tab 1 moves it to index 0, removes its close button and saves it in the workspace
  // section of the config.
  screen->dispatchTabMenuAction("tab_pin", 1);
  EXPECT_EQ(screen->tabs()[0].id, second);
  EXPECT_EQ(screen->tabStrip()->chipFor(second)->closeButton(), nullptr);  // pinned: no ×
  EXPECT_EQ(config.getSection("workspace")["tabs"][0]["pinned"], true) << "saved with the workspace";
  // An unknown action name is ignored and leaves the tabs untouched.
  screen->dispatchTabMenuAction("no_such_action", 0);
  EXPECT_EQ(screen->tabs().size(), 2);
}

// The icon picker lists 16 icons; its reset button clears the icon, and closing a picker without
// choosing changes nothing.
TEST_F(HomeScreenTabsTest, IconAndColourPickersDecorateTheChip) {
  openTabs(2);
  const QString id = screen->tabs()[0].id;

  auto task = screen->pickTabIcon(0);
  auto* icons = openDialog<AppListPickerDialog>();
  ASSERT_NE(icons, nullptr);
  ASSERT_EQ(icons->visibleItems().size(), 16);
  icons->list()->setCurrentRow(6);  // "bug"
  QTest::keyClick(icons->list(), Qt::Key_Return);
  test::await(std::move(task));
  EXPECT_EQ(screen->tabs()[0].iconName, "bug");

  // The reset button takes the icon off again.
  task = screen->pickTabIcon(0);
  icons = openDialog<AppListPickerDialog>();
  ASSERT_NE(icons, nullptr);
  // The reset button is found by its object name, "reset".
  QTest::mouseClick(icons->findChild<QAbstractButton*>("reset"), Qt::LeftButton);
  test::await(std::move(task));
  EXPECT_EQ(screen->tabs()[0].iconName, "");

  task = screen->pickTabColor(0);
  auto* colours = openDialog<AppColorPickerDialog>();
  ASSERT_NE(colours, nullptr);
  colours->field()->edit()->setText("#2e7d32");
  QTest::keyClick(colours->field()->edit(), Qt::Key_Return);
  test::await(std::move(task));
  EXPECT_EQ(screen->tabs()[0].tabColor, "#2e7d32");
  // The colour accepted in the field becomes the chip's background.
  EXPECT_EQ(screen->tabStrip()->chipFor(id)->backgroundColor(), QColor("#2e7d32"));

  task = screen->pickTabTextColor(0);
  colours = openDialog<AppColorPickerDialog>();
  ASSERT_NE(colours, nullptr);
  colours->close();  // dismissed: nothing changes
  test::await(std::move(task));
  EXPECT_EQ(screen->tabs()[0].textColor, "");
  // The tab colour chosen earlier is stored with the workspace.
  EXPECT_EQ(config.getSection("workspace")["tabs"][0]["tab_color"], "#2e7d32");
}
