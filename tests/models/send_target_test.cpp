// The panes offered when sending text: their labels and their order.
#include <gtest/gtest.h>

#include <QMap>

#include "models/send_target.h"

using namespace pylon;

namespace {
// Builds a tab split vertically into two panes, with id "tab_" plus the first session id and an
// optional goal.
TabItem tabOf(const QString& first, const QString& second, const QString& goal = {}) {
  TabItem tab;
  tab.id = "tab_" + first;
  tab.goal = goal;
  tab.root = std::make_shared<PaneSplit>(SplitAxis::vertical, 0.5, makeLeaf(first), makeLeaf(second));
  return tab;
}

QStringList labels(const QList<SendTarget>& targets) {
  QStringList out;
  for (const SendTarget& t : targets) out << t.label();
  return out;
}

// Sessions missing from this map make titleOf return nullopt, and the collector treats that as a
// session that no longer exists.
const QMap<QString, QString> kTitles{{"s1", "zsh"}, {"s2", "vim"}, {"s3", "htop"}, {"s4", "logs"}};
std::optional<QString> titleOf(const QString& id) {
  if (!kTitles.contains(id)) return std::nullopt;
  return kTitles[id];
}
}  // namespace

TEST(SendTarget, LabelsAndOrderOverTwoTabs) {
  struct Case {
    const char* name;
    QString goal;
    int activeTab;
    QString source;
    QStringList expected;
  };
  // Panes of the shown tab are labelled "title  (index/count)". Panes of other tabs are prefixed
  // with the tab number, with " · goal" added when the tab has a goal. The source pane, s1 or s3,
  // is never listed.
  const Case cases[] = {
      {"tab 1 shown, no goal", "", 0, "s1", {"vim  (2/2)", "#2 \u2014 htop  (1/2)", "#2 \u2014 logs  (2/2)"}},
      {"tab 1 shown, goal", "deploy", 0, "s1",
       {"vim  (2/2)", "#2 \u00B7 deploy \u2014 htop  (1/2)", "#2 \u00B7 deploy \u2014 logs  (2/2)"}},
      // The shown tab's panes come first even when it is the later tab.
      {"tab 2 shown", "deploy", 1, "s3", {"logs  (2/2)", "#1 \u2014 zsh  (1/2)", "#1 \u2014 vim  (2/2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<TabItem> tabs{tabOf("s1", "s2"), tabOf("s3", "s4", c.goal)};
    const QList<SendTarget> targets = collectSendTargets(tabs, c.activeTab, c.source, titleOf);
    QStringList expected;
    for (const QString& e : c.expected) expected << QString::fromUtf8(e.toUtf8());
    EXPECT_EQ(labels(targets), expected);
  }
}

TEST(SendTarget, SinglePaneTitleAndGoneSessions) {
  TabItem single;
  single.root = makeLeaf("s2");
  // "s9" names no session any more: skipped, but it still counts among the tab's panes.
  const QList<TabItem> tabs{tabOf("s1", "s9"), single};
  // s1 is the source and s9 has no title, so only s2 in the second tab remains. A single-pane tab
  // adds no "(index/count)" to its label.
  const QList<SendTarget> targets = collectSendTargets(tabs, 0, "s1", titleOf);
  ASSERT_EQ(targets.size(), 1);
  EXPECT_EQ(targets[0].label(), QString::fromUtf8("#2 \u2014 vim"));
  EXPECT_EQ(targets[0].sessionId, "s2");
  EXPECT_FALSE(targets[0].inActiveTab);
}
