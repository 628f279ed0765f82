/*
 * Tests SplitContainer, which lays out a tree of panes separated by dividers and keeps pane
 * widgets across tree changes. The fixture's factory records each widget it makes, with a star
 * when the pane sits in a split, so tests can tell reuse from remaking. Dividers are dragged and
 * double-clicked with QTest to check ratio limits, evening out and the persist callback.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "widgets/split_container.h"

using namespace pylon;

namespace {
struct Fixture {
  // The factory gets the pane id and whether the pane is in a split, and names the widget after
  // the id.
  SplitContainer container{[this](const QString& id, bool inSplit) {
    auto* w = new QWidget;
    w->setObjectName(id);
    made << id + (inSplit ? "*" : "");
    return w;
  }};
  QStringList made;
  // 1006 pixels wide leaves 1000 for two panes beside one 6-pixel divider.
  Fixture() { container.resize(1006, 600); }
  QRect geometryOf(const QString& id) { return container.paneFor(id)->geometry(); }
  SplitDivider* divider(int index = 0) {
    auto list = container.findChildren<SplitDivider*>();
    // Sorting by ratio gives findChildren a fixed order, so divider(0) is the one with the smaller
    // ratio.
    std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->split()->ratio < b->split()->ratio; });
    // value() gives null for an index past the end.
    return list.value(index);
  }
};

PaneNodePtr split(SplitAxis axis, PaneNodePtr a, PaneNodePtr b, double ratio = 0.5) {
  return std::make_shared<PaneSplit>(axis, ratio, std::move(a), std::move(b));
}
}  // namespace

TEST(SplitContainerTest, LaysOutPanesAroundASixPixelDivider) {
  Fixture f;
  f.container.setRoot(split(SplitAxis::vertical, makeLeaf("A"), makeLeaf("B")));
  // (1006 - 6) * 0.5 = 500 for A, and B starts just past the divider at 506.
  EXPECT_EQ(f.geometryOf("A"), QRect(0, 0, 500, 600));
  EXPECT_EQ(f.geometryOf("B"), QRect(506, 0, 500, 600));
  ASSERT_TRUE(f.divider());
  EXPECT_EQ(f.divider()->geometry(), QRect(500, 0, 6, 600));

  // Stored ratios outside the range are drawn clamped.
  f.container.setRoot(split(SplitAxis::horizontal, makeLeaf("A"), makeLeaf("B"), 1.7));
  // A ratio of 1.7 is drawn as 0.9, so A gets int(594 * 0.9) = 534 pixels of height.
  EXPECT_EQ(f.geometryOf("A").height(), int((600 - 6) * 0.9));
}

TEST(SplitContainerTest, PanesKeepTheirWidgetsAcrossTreeChanges) {
  Fixture f;
  PaneNodePtr root = makeLeaf("A");
  f.container.setRoot(root);
  QWidget* single = f.container.paneFor("A");
  root = PaneTree::splitLeaf(root, "A", "B", SplitAxis::vertical);
  f.container.setRoot(root);
  // Going from one pane to a split makes the pane again (it now shows a focus border).
  EXPECT_EQ(f.made, QStringList({"A", "A*", "B*"}));
  QWidget* a = f.container.paneFor("A");
  // The widget made for the lone pane has been replaced.
  EXPECT_NE(a, single);
  root = PaneTree::splitLeaf(root, "B", "C", SplitAxis::horizontal);
  f.container.setRoot(root);
  // Later splits and moves reuse A's widget.
  EXPECT_EQ(f.container.paneFor("A"), a);
  root = PaneTree::movePane(root, "A", PaneDirection::right);
  f.container.setRoot(root);
  EXPECT_EQ(f.container.paneFor("A"), a);
  // After moving right, A no longer starts at the left edge.
  EXPECT_GT(f.geometryOf("A").left(), 0);
}

TEST(SplitContainerTest, DraggingTheDividerChangesTheRatioWithinLimits) {
  Fixture f;
  f.container.resize(1000, 600);
  auto root = split(SplitAxis::vertical, makeLeaf("A"), makeLeaf("B"));
  f.container.setRoot(root);
  f.container.show();
  SplitDivider* d = f.divider();
  ASSERT_TRUE(d);
  QTest::mousePress(d, Qt::LeftButton, {}, QPoint(3, 300));
  // Dragging 100 pixels on this 1000-wide container moves the ratio from 0.5 to 0.6.
  QTest::mouseMove(d, QPoint(103, 300));
  QTest::mouseRelease(d, Qt::LeftButton, {}, d->mapFromGlobal(d->mapToGlobal(QPoint(3, 300))));
  EXPECT_NEAR(asSplit(root)->ratio, 0.6, 1e-9);

  QTest::mousePress(d, Qt::LeftButton, {}, QPoint(3, 300));
  // A drag far past either edge stops at the limits 0.9 and 0.1.
  QTest::mouseMove(d, QPoint(3 + 5000, 300));
  EXPECT_DOUBLE_EQ(asSplit(root)->ratio, 0.9);
  QTest::mouseMove(d, QPoint(3 - 10000, 300));
  EXPECT_DOUBLE_EQ(asSplit(root)->ratio, 0.1);
  QTest::mouseRelease(d, Qt::LeftButton);
  // Up and down drags mean nothing to a side-by-side split.
  const double before = asSplit(root)->ratio;
  QTest::mousePress(d, Qt::LeftButton, {}, QPoint(3, 300));
  // Moving up or down over a vertical-axis split leaves its ratio as it was.
  QTest::mouseMove(d, QPoint(3, 10));
  EXPECT_DOUBLE_EQ(asSplit(root)->ratio, before);
}

TEST(SplitContainerTest, DoubleClickEvensOutThisSplitAndBelow) {
  Fixture f;
  int persisted = 0;
  f.container.onPersist = [&] { ++persisted; };
  auto inner = split(SplitAxis::horizontal, makeLeaf("B"), makeLeaf("C"), 0.3);
  auto root = split(SplitAxis::vertical, makeLeaf("A"), inner, 0.7);
  f.container.setRoot(root);
  // The inner split's 0.3 is below the root's 0.7, so its divider sorts first.
  SplitDivider* innerDivider = f.divider(0);
  ASSERT_EQ(innerDivider->split(), asSplit(inner));
  // A double-click sets this split to 0.5 and leaves its parent alone.
  QTest::mouseDClick(innerDivider, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(asSplit(inner)->ratio, 0.5);
  EXPECT_DOUBLE_EQ(asSplit(root)->ratio, 0.7);
  // The inner split is made uneven again to show that the root's double-click reaches down.
  asSplit(inner)->ratio = 0.3;
  SplitDivider* rootDivider = nullptr;
  for (auto* d : f.container.findChildren<SplitDivider*>()) {
    if (d->split() == asSplit(root)) rootDivider = d;
  }
  ASSERT_TRUE(rootDivider);
  QTest::mouseDClick(rootDivider, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(asSplit(root)->ratio, 0.5);
  EXPECT_DOUBLE_EQ(asSplit(inner)->ratio, 0.5);
  // Each double-click calls onPersist once.
  EXPECT_EQ(persisted, 2);
}
