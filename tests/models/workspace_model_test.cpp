// The window's tab model without widgets or shells: sessions are a fake that hands out ids.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "models/workspace_model.h"

using namespace pylon;

namespace {

class FakeSessions : public PaneSessions {
 public:
  QString create(const SessionSpec& spec) override {
    const QString id = QStringLiteral("s%1").arg(++m_next);
    live << id;
    startDirs[id] = spec.cwd;
    return id;
  }
  void close(const QString& id) override {
    live.removeAll(id);
    closed << id;
  }
  bool exists(const QString& id) const override { return live.contains(id); }
  bool exited(const QString& id) const override { return ended.contains(id); }
  QString directoryOf(const QString& id) override { return directories.value(id); }
  QString activeId() const override { return active; }
  void setActive(const QString& id) override { active = id; }

  QStringList live, closed, ended;
  QHash<QString, QString> startDirs, directories;
  QString active;

 private:
  int m_next = 0;
};

class WorkspaceModelTest : public ::testing::Test {
 protected:
  // Opens tabs until there are n; returns their ids in order.
  QStringList openTabs(int n) {
    while (model.tabs().size() < n) model.newTab({});
    return tabIds();
  }
  QStringList tabIds() const {
    QStringList ids;
    for (const TabItem& t : model.tabs()) ids << t.id;
    return ids;
  }
  QString shownId() const { return model.activeTabId(); }
  QStringList panesOf(int tab) const { return model.sessionsOf(tab); }

  FakeSessions sessions;
  WorkspaceModel model{sessions};
};

}  // namespace

// Reordering from the strip: positions are counted with the dragged tab still in place,
// pinned tabs stay first and the shown tab stays shown wherever it lands.
TEST_F(WorkspaceModelTest, ReorderKeepsPinnedTabsFirstAndTheShownTab) {
  const QStringList ids = openTabs(4);  // [P, A, B, C], P pinned below
  const QString p = ids[0], a = ids[1], b = ids[2], c = ids[3];
  model.togglePin(0);
  model.selectTab(1);  // A shown
  struct Case {
    int from, to;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {3, 0, {p, c, a, b}},  // C to the front: back behind the pinned tab
      {1, 1, {p, c, a, b}},  // onto its own place
      {1, 2, {p, c, a, b}},  // just after itself: also its own place
      {7, 0, {p, c, a, b}},  // no such tab
      {0, 4, {p, c, a, b}},  // the pinned tab among the others: back to the pinned group
      {2, 1, {p, a, c, b}},  // A before C
      {1, 4, {p, c, b, a}},  // A to the end
  };
  for (const Case& k : cases) {
    model.reorder(k.from, k.to);
    EXPECT_EQ(tabIds(), k.expected) << k.from << " -> " << k.to;
    EXPECT_EQ(shownId(), a) << k.from << " -> " << k.to;
  }
}

TEST_F(WorkspaceModelTest, PinningMovesToTheEndOfThePinnedGroup) {
  QStringList ids = openTabs(4);  // [P1, A, B, C]
  model.togglePin(0);
  model.togglePin(3);
  EXPECT_EQ(tabIds(), QStringList({ids[0], ids[3], ids[1], ids[2]}));
  // Unpinning P1 in [P1, P2, A, B] puts it at the front of the unpinned ones.
  ids = tabIds();
  model.togglePin(0);
  EXPECT_EQ(tabIds(), QStringList({ids[1], ids[0], ids[2], ids[3]}));
  EXPECT_FALSE(model.tabs()[1].pinned);
}

// Decorations are applied by tab id (a dialog may have been open while tabs moved); the reset
// takes the colours only.
TEST_F(WorkspaceModelTest, DecorationsFollowTheTabIdAndResetTakesTheColoursOnly) {
  const QStringList ids = openTabs(2);
  EXPECT_TRUE(model.setTitle(ids[0], "api"));
  EXPECT_TRUE(model.setGoal(ids[0], "fix login"));
  EXPECT_TRUE(model.setIcon(ids[0], "bug"));
  EXPECT_TRUE(model.setColor(ids[0], &TabDecoration::textColor, "#ff0000"));
  EXPECT_TRUE(model.setColor(ids[0], &TabDecoration::tabColor, "#00ff00"));
  model.togglePin(1);  // the decorated tab moves behind the newly pinned one
  ASSERT_EQ(tabIds(), QStringList({ids[1], ids[0]}));
  model.resetStyle(1);
  const TabItem& after = model.tabs()[1];
  EXPECT_EQ(after.textColor, "");
  EXPECT_EQ(after.tabColor, "");
  EXPECT_EQ(after.title, "api");
  EXPECT_EQ(after.goal, "fix login");
  EXPECT_EQ(after.iconName, "bug");

  model.closeTab(1);
  EXPECT_FALSE(model.setTitle(ids[0], "gone")) << "a closed tab takes no edits";
}

TEST_F(WorkspaceModelTest, GoalBadgePlaceIsTheShownTabs) {
  openTabs(2);
  model.setGoalBadgePlace(120, 40);
  EXPECT_EQ(model.tabs()[1].goalBadgeRight, 120.0);
  EXPECT_EQ(model.tabs()[1].goalBadgeTop, 40.0);
  EXPECT_EQ(model.tabs()[0].goalBadgeRight, -1.0);
}

// A split starts in the directory of the pane it splits and gets the keyboard; new tabs start
// beside the pane that has it.
TEST_F(WorkspaceModelTest, NewPanesStartWhereTheirPaneIs) {
  const QString first = model.newTab({});
  sessions.directories[first] = "/srv/app";
  QSignalSpy focus(&model, &WorkspaceModel::focusRequested);
  const QString second = model.split(first, SplitAxis::vertical);
  EXPECT_EQ(sessions.startDirs[second], "/srv/app");
  EXPECT_EQ(sessions.active, second);
  ASSERT_EQ(focus.size(), 1);
  EXPECT_EQ(focus[0][0].toString(), second);
  EXPECT_EQ(panesOf(0), QStringList({first, second}));
  EXPECT_EQ(model.split("no-such-pane", SplitAxis::vertical), "");

  sessions.directories[second] = "/tmp";
  const QString third = model.newTabBeside();
  EXPECT_EQ(sessions.startDirs[third], "/tmp");
  EXPECT_EQ(model.activeIndex(), 1);
}

TEST_F(WorkspaceModelTest, EachTabRemembersItsFocusedPane) {
  const QString a = model.newTab({});
  const QString b = model.split(a, SplitAxis::horizontal);
  sessions.active = a;  // the pane got the keyboard
  model.newTab({});
  model.selectTab(0);
  EXPECT_EQ(sessions.active, a);
  EXPECT_EQ(model.focusTargetOfActiveTab(), a);
  sessions.active = b;
  model.selectTab(1);
  model.selectTab(0);
  EXPECT_EQ(sessions.active, b);
}

// Closing a pane: among splits it goes; alone it closes its tab, unless the tab is pinned and
// its program still runs; the last tab empties the model and says so.
TEST_F(WorkspaceModelTest, ClosingPanesAndTabs) {
  const QString a = model.newTab({});
  const QString b = model.split(a, SplitAxis::vertical);
  model.closePane(a);
  EXPECT_EQ(panesOf(0), QStringList({b}));
  EXPECT_TRUE(sessions.closed.contains(a));

  const QString c = model.newTab({});
  model.togglePin(1);  // [C pinned, B]
  QSignalSpy notices(&model, &WorkspaceModel::notice);
  model.closePane(c);
  EXPECT_EQ(model.tabs().size(), 2);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0][0].toString(), "app.tab.unpin_to_close");
  sessions.ended << c;  // its shell exited: the pinned tab closes
  model.closePane(c);
  EXPECT_EQ(model.tabs().size(), 1);

  // Closing the shown tab shows the one that followed it, or the new last one.
  model.newTab({});
  model.newTab({});
  const QStringList ids = tabIds();
  model.selectTab(1);
  model.closeTab(1);
  EXPECT_EQ(shownId(), ids[2]);
  model.closeTab(1);
  EXPECT_EQ(shownId(), ids[0]);

  QSignalSpy last(&model, &WorkspaceModel::lastTabClosed);
  model.closeTab(0);
  EXPECT_EQ(last.size(), 1);
  EXPECT_TRUE(model.tabs().isEmpty());
  EXPECT_TRUE(sessions.live.isEmpty());
}

TEST_F(WorkspaceModelTest, MoveFlipEvenAndMoveToANewTab) {
  const QString a = model.newTab({});
  const QString b = model.split(a, SplitAxis::vertical);
  EXPECT_TRUE(model.canMovePane(a, PaneDirection::right));
  model.movePane(a, PaneDirection::right);
  EXPECT_EQ(panesOf(0), QStringList({b, a}));
  model.flipSplit(a);
  EXPECT_EQ(asSplit(model.tabs()[0].root)->axis, SplitAxis::horizontal);
  asSplit(model.tabs()[0].root)->ratio = 0.8;
  model.evenOut();
  EXPECT_DOUBLE_EQ(asSplit(model.tabs()[0].root)->ratio, 0.5);

  sessions.active = a;  // the pane got the keyboard
  model.movePaneToNewTab();
  ASSERT_EQ(model.tabs().size(), 2);
  EXPECT_EQ(panesOf(1), QStringList({a}));
  EXPECT_EQ(panesOf(0), QStringList({b}));
  EXPECT_EQ(model.activeIndex(), 1);

  // Alone in its tab: nothing to move, flip or even out, and the notices say so.
  QSignalSpy notices(&model, &WorkspaceModel::notice);
  model.movePaneToNewTab();
  model.movePane(a, PaneDirection::left);
  model.flipSplit(a);
  model.evenOut();
  EXPECT_EQ(model.tabs().size(), 2);
  QStringList keys;
  for (const auto& n : notices) keys << n[0].toString();
  EXPECT_EQ(keys, QStringList({"app.terminal.move_pane_none", "app.terminal.flip_split_none",
                               "app.terminal.even_panes_none"}));
}

TEST_F(WorkspaceModelTest, SelectingByNumberNineIsTheLastTab) {
  openTabs(3);
  struct Case {
    int number, shown;
  };
  for (const Case& k : std::vector<Case>{{1, 0}, {3, 2}, {9, 2}, {2, 1}, {5, 1}}) {
    model.selectTabByNumber(k.number);
    EXPECT_EQ(model.activeIndex(), k.shown) << k.number;
  }
}

// Every change is announced once, so the window redraws and saves once.
TEST_F(WorkspaceModelTest, EveryChangeIsAnnouncedOnce) {
  QSignalSpy changed(&model, &WorkspaceModel::changed);
  const QString a = model.newTab({});
  model.split(a, SplitAxis::vertical);
  model.newTab({});
  model.selectTab(0);
  model.togglePin(1);
  EXPECT_EQ(changed.size(), 5);
}
