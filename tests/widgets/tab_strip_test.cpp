/*
 * Tests the tab strip under the light theme. The fixture hosts a strip of three tabs, records each
 * callback as a line of text or, for reorders, as a pair, and installs a notice host whose notices
 * last an hour so a test can read them. Chips are looked up by tab id through chipIds and chipFor,
 * so a test sees the same widget after setTabs reorders the tabs. A drag reports an insertion
 * index, which ownerMove turns into the final place as an owner would; the strip does not reorder
 * its own chips on a drag.
 */
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <optional>

#include "ui/app_theme.h"
#include "ui/notices.h"
#include "widgets/tab_strip.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

TabChipData tabData(const QString& id, const QString& label, bool pinned = false) {
  TabChipData d;
  d.tab.id = id;
  d.tab.pinned = pinned;
  d.label = label;
  return d;
}

QList<TabChipData> threeTabs() { return {tabData("a", "alpha"), tabData("b", "beta"), tabData("c", "gamma")}; }

// What an owner does with a reported move: the index the tab ends up at, none to ignore it.
std::optional<int> ownerMove(int oldIndex, int newIndex) {
  // The reported index counts places before the dragged tab is taken out, so a move to the right
  // lands one lower: 0 to 3 among three tabs becomes 2, and 1 to 1 becomes no move.
  if (newIndex > oldIndex) --newIndex;
  return newIndex == oldIndex ? std::nullopt : std::optional<int>(newIndex);
}

class TabStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppTheme::applyMode(ThemeMode::light);
    host.resize(800, 200);
    strip = new TabStrip(&host);
    strip->setGeometry(0, 0, 800, TabStrip::kHeight);
    strip->onSelect = [this](int i) { calls << QStringLiteral("select %1").arg(i); };
    strip->onClose = [this](int i) { calls << QStringLiteral("close %1").arg(i); };
    strip->onRename = [this](int i) { calls << QStringLiteral("rename %1").arg(i); };
    strip->onNewTab = [this] { calls << QStringLiteral("new"); };
    strip->onContextMenu = [this](int i, QPoint p) { calls << QStringLiteral("menu %1 %2,%3").arg(i).arg(p.x()).arg(p.y()); };
    strip->onReorder = [this](int from, int to) { moves << std::pair(from, to); };
    strip->setTabs(threeTabs(), 0);
    host.show();
    NoticeHost::install(&host);
    // Hour-long durations keep a notice up until a test closes it, so shownNotice can read it.
    NoticeQueue::instance().setDurations(1h, 1h);
  }

  void TearDown() override {
    while (NoticeQueue::instance().current()) Utils::closeSnackbar();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    NoticeHost::install(nullptr);
    NoticeQueue::instance().setDurations(3000ms, 1500ms);
  }

  // An index past the end yields an empty id from QList::value, which is passed to chipFor as is.
  TabChip* chip(int index) const { return strip->chipFor(strip->chipIds().value(index)); }

  static QString shownNotice() {
    const auto notice = NoticeQueue::instance().current();
    return notice ? notice->body : QString();
  }

  // Presses the chip in its middle, moves the pointer through the given points of the strip and
  // lets go at the last one.
  void drag(TabChip* c, const QList<QPoint>& stripPoints) {
    QTest::mousePress(c, Qt::LeftButton, {}, c->rect().center());
    // Each point is mapped through the chip's current position, because the chip moves under the
    // pointer between moves.
    for (const QPoint& p : stripPoints) QTest::mouseMove(c, c->mapFromGlobal(strip->mapToGlobal(p)));
    QTest::mouseRelease(c, Qt::LeftButton, {}, c->mapFromGlobal(strip->mapToGlobal(stripPoints.last())));
  }

  QWidget host;
  TabStrip* strip = nullptr;
  QStringList calls;
  QList<std::pair<int, int>> moves;
};

}  // namespace

TEST_F(TabStripTest, ClicksSelectRenameOpenTheMenuAndAddATab) {
  QTest::mouseClick(chip(1), Qt::LeftButton);
  QTest::mouseDClick(chip(2), Qt::LeftButton);
  // The right click reports the chip's point (5, 6) in global coordinates, which menuAt recomputes
  // below.
  QTest::mouseClick(chip(0), Qt::RightButton, {}, QPoint(5, 6));
  QTest::mouseClick(chip(0)->closeButton(), Qt::LeftButton);
  QTest::mouseClick(strip->newTabButton(), Qt::LeftButton);
  const QPoint menuAt = chip(0)->mapToGlobal(QPoint(5, 6));
  EXPECT_EQ(calls, QStringList({"select 1", "rename 2", QStringLiteral("menu 0 %1,%2").arg(menuAt.x()).arg(menuAt.y()),
                                "close 0", "new"}));
  EXPECT_EQ(strip->newTabButton()->toolTip(), "New Tab");
  EXPECT_TRUE(moves.isEmpty());
}

TEST_F(TabStripTest, ShiftClickAndMiddleClickCloseUnpinnedTabsOnly) {
  strip->setTabs({tabData("a", "alpha"), tabData("p", "pinned", true)}, 0);
  EXPECT_TRUE(chip(0)->closeButton());
  EXPECT_FALSE(chip(1)->closeButton());  // pinned tabs are closed only after unpinning

  const struct {
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
  } gestures[] = {{Qt::LeftButton, Qt::ShiftModifier}, {Qt::MiddleButton, Qt::NoModifier}};
  for (const auto& g : gestures) {
    calls.clear();
    QTest::mousePress(chip(0), g.button, g.modifiers);
    // Checked before the release: these gestures close on the press itself.
    EXPECT_EQ(calls, QStringList({"close 0"}));  // at once, without a confirmation
    QTest::mouseRelease(chip(0), g.button, g.modifiers);

    calls.clear();
    QTest::mouseClick(chip(1), g.button, g.modifiers);
    EXPECT_EQ(calls, QStringList());
    EXPECT_EQ(shownNotice(), "Unpin the tab to close it");
    Utils::closeSnackbar();
  }
}

TEST_F(TabStripTest, DraggedChipFollowsThePointerAndReportsWhereItLands) {
  // Chip 2 to the front: on the way it is drawn under the pointer with room made for it.
  TabChip* last = chip(2);
  QTest::mousePress(last, Qt::LeftButton, {}, last->rect().center());
  QTest::mouseMove(last, last->mapFromGlobal(strip->mapToGlobal(QPoint(2, 14))));
  // Pressed at its centre and moved to x 2, the chip's left edge stops at 0 instead of going past
  // the strip's start.
  EXPECT_EQ(last->x(), 0);
  EXPECT_GE(chip(0)->x(), last->width());
  QTest::mouseRelease(last, Qt::LeftButton, {}, last->mapFromGlobal(strip->mapToGlobal(QPoint(2, 14))));
  EXPECT_EQ(moves, (QList<std::pair<int, int>>{{2, 0}}));
  EXPECT_EQ(strip->chipIds(), QStringList({"a", "b", "c"}));  // the owner moves the tab, not the strip

  // end lies two pixels inside chip 2's right edge, so a drop there reports index 3, after the
  // last tab.
  const int end = chip(2)->geometry().right() - 2;
  // Presses land at a chip's centre, so middle1 is where a drag of chip 1 starts. A path that ends
  // within jitter of it is not a drag, while one that first went 40 pixels out is reported even
  // when it comes back near its start.
  const int middle1 = chip(1)->geometry().center().x();
  const int y = chip(1)->geometry().center().y();
  // One pixel short of the distance at which a press becomes a drag.
  const int jitter = QApplication::startDragDistance() - 1;
  const struct {
    int from;
    QList<QPoint> path;
    QList<std::pair<int, int>> reported;
    std::optional<int> ownerPlaces;
  } cases[] = {
      {0, {QPoint(end, y)}, {{0, 3}}, 2},
      // Back onto its own place, after a real drag: reported, and ignored by the owner.
      {1, {QPoint(middle1 + 40, y), QPoint(middle1 + jitter + 3, y)}, {{1, 1}}, std::nullopt},
      // A wobble within the drag distance is a click.
      {1, {QPoint(middle1 + jitter, y)}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    moves.clear();
    drag(chip(c.from), c.path);
    EXPECT_EQ(moves, c.reported) << c.from;
    // ownerMove is applied only to the first report, to check what the owner would do with it.
    if (!moves.isEmpty()) EXPECT_EQ(ownerMove(moves[0].first, moves[0].second), c.ownerPlaces) << c.from;
  }
}

TEST_F(TabStripTest, ChipsKeepTheirWidgetsWhileTabsMove) {
  TabChip* a = strip->chipFor("a");
  TabChip* b = strip->chipFor("b");
  TabChip* c = strip->chipFor("c");
  // The new order is c, a, d, b with the fourth active: a, b and c keep their widgets, and b takes
  // its new label.
  strip->setTabs({tabData("c", "gamma"), tabData("a", "alpha"), tabData("d", "delta"), tabData("b", "beta 2")}, 3);
  EXPECT_EQ(strip->chipIds(), QStringList({"c", "a", "d", "b"}));
  EXPECT_EQ(strip->chipFor("a"), a);
  EXPECT_EQ(strip->chipFor("b"), b);
  EXPECT_EQ(strip->chipFor("c"), c);
  EXPECT_EQ(b->shownLabel(), "beta 2");
  EXPECT_TRUE(b->isActive());
  EXPECT_LT(c->x(), a->x());
  EXPECT_LT(a->x(), b->x());

  // Clicks report the new places.
  QTest::mouseClick(a, Qt::LeftButton);
  // a is now second, so clicking it selects index 1.
  EXPECT_EQ(calls, QStringList({"select 1"}));

  strip->setTabs({tabData("b", "beta")}, 0);
  EXPECT_EQ(strip->chipCount(), 1);
  EXPECT_EQ(strip->chipFor("b"), b);
  EXPECT_EQ(strip->chipFor("a"), nullptr);
}

TEST_F(TabStripTest, ColoursFallBackToTheThemeAndInactiveChipsAreDimmed) {
  const AppTheme& theme = AppTheme::current();
  // An empty or unparsable colour falls back to the theme, and a hex colour is accepted with or
  // without the leading #. An inactive chip has no background of its own unless its tab sets one.
  const struct {
    QString tabColor;
    QString textColor;
    bool active;
    QColor background;
    QColor label;
  } cases[] = {
      {"", "", true, theme.surfaceContainerHighest, theme.onSurface},
      {"", "", false, Qt::transparent, theme.onSurface},
      {"not-a-colour", "nope", true, theme.surfaceContainerHighest, theme.onSurface},
      {"#336699", "ff0000", false, QColor(0x33, 0x66, 0x99), QColor(255, 0, 0)},
  };
  for (const auto& c : cases) {
    TabChipData d = tabData("a", "alpha");
    d.tab.tabColor = c.tabColor;
    d.tab.textColor = c.textColor;
    strip->setTabs({d, tabData("b", "beta")}, c.active ? 0 : 1);
    TabChip* a = strip->chipFor("a");
    EXPECT_EQ(a->backgroundColor(), c.background) << c.tabColor.toStdString();
    EXPECT_EQ(a->labelColor(), c.label) << c.textColor.toStdString();
    EXPECT_DOUBLE_EQ(a->paintOpacity(), c.active ? 1.0 : 0.55);
  }

  // The inactive chip's own background is drawn at 55 %.
  QImage image(chip(0)->size(), QImage::Format_ARGB32_Premultiplied);
  // chip(0) now holds the last case, tab colour #336699 and inactive, so the pixel should keep
  // blue 0x99 at an alpha near 0.55 x 255, about 140.
  image.fill(Qt::transparent);
  chip(0)->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  const QColor drawn = image.pixelColor(6, TabChip::kHeight / 2);
  EXPECT_NEAR(drawn.alpha(), 140, 2);
  EXPECT_NEAR(drawn.blue(), 0x99, 3);
}

TEST_F(TabStripTest, LongLabelsAreElidedAndTheRowScrollsToTheActiveChip) {
  strip->setTabs({tabData("long", QString(200, 'x'))}, 0);
  EXPECT_EQ(chip(0)->width(), TabChip::kMaxWidth);
  EXPECT_TRUE(chip(0)->shownLabel().endsWith(QChar(0x2026)));
  EXPECT_EQ(chip(0)->toolTip(), QString(200, 'x'));

  QList<TabChipData> many;
  for (int i = 0; i < 12; ++i) many << tabData(QString::number(i), QStringLiteral("tab %1").arg(i));
  // Twelve chips do not fit in 300 pixels, so making the last one active scrolls the row until its
  // right edge meets the view's.
  strip->resize(300, TabStrip::kHeight);
  strip->setTabs(many, 11);
  QWidget* view = chip(11)->parentWidget();
  EXPECT_LE(view->geometry().right(), strip->newTabButton()->geometry().left());
  EXPECT_GT(strip->scrollOffset(), 0);
  EXPECT_EQ(chip(11)->geometry().right(), view->width() - 1);  // the active chip in view

  // A wheel step of +120 scrolls back towards the start and pushes chip 11 past the view's right
  // edge.
  QWheelEvent wheel(QPointF(50, 10), strip->mapToGlobal(QPointF(50, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(strip, &wheel);
  EXPECT_GT(chip(11)->geometry().right(), view->width() - 1);  // scrolled back towards the start

  strip->setTabs(many, 0);
  EXPECT_EQ(strip->scrollOffset(), 0);
  EXPECT_EQ(chip(0)->x(), 0);
}
