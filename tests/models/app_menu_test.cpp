// Cutting menu entries into segments at dividers.
#include <gtest/gtest.h>

#include "models/app_menu.h"

using namespace pylon;

namespace {
// An action carries a Latin-1 label and an empty second member; the tests compare only the label,
// read back through entryLabel.
AppMenuEntry item(const char* label) { return AppMenuAction{QString::fromLatin1(label), {}}; }
AppMenuEntry divider() { return AppMenuDivider{}; }

// Turns each segment into its entry labels so that whole segment lists can be compared with plain
// string lists.
QList<QStringList> labelsOf(const QList<QList<AppMenuEntry>>& segments) {
  QList<QStringList> out;
  for (const auto& segment : segments) {
    QStringList labels;
    for (const auto& entry : segment) labels << entryLabel(entry);
    out << labels;
  }
  return out;
}
}  // namespace

TEST(AppMenu, SegmentsAreCutAtDividersWithoutEmptyOnes) {
  struct Case {
    QList<AppMenuEntry> entries;
    QList<QStringList> expected;
  };
  // Leading, repeated and trailing dividers never produce an empty segment, so input made only of
  // dividers, or no input at all, gives no segments.
  const QList<Case> cases{
      {{divider(), item("A"), divider(), divider(), item("B")}, {{"A"}, {"B"}}},
      {{item("A"), item("B"), divider()}, {{"A", "B"}}},
      {{divider(), divider()}, {}},
      {{}, {}},
      {{item("A"), divider(), item("B"), item("C"), divider(), item("D")}, {{"A"}, {"B", "C"}, {"D"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(labelsOf(splitIntoSegments(c.entries)), c.expected);
}

TEST(AppMenu, ProvidedEntriesStayInTheirSegment) {
  // The provided quit entry after the divider forms the second segment on its own and keeps its
  // AppMenuProvided alternative.
  const auto segments = splitIntoSegments({item("A"), divider(), AppMenuProvided{AppProvidedMenu::quit}});
  ASSERT_EQ(segments.size(), 2);
  ASSERT_EQ(segments[1].size(), 1);
  EXPECT_TRUE(std::holds_alternative<AppMenuProvided>(segments[1][0]));
}
