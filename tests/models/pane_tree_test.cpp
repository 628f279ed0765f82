/*
 * Tests the pane tree and the models stored with it. PaneTree splits, closes, evens out, lays out,
 * finds neighbours for, moves and flips panes, and LayoutNode reads and writes maps leniently.
 * PaneAppearance copies and maps, WorkspaceState reads tabs, and TabOrdering puts pinned tabs
 * first. Trees are built with split and makeLeaf and rendered by draw as strings like "(A|(B/C))",
 * so each expected tree is one comparable text. splitLeaf edits a split tree in place and returns
 * the same root, while movePane and flipSplitAxis return a new root and leave the old tree
 * unchanged.
 */
#include <gtest/gtest.h>

#include "models/layout_node.h"
#include "models/pane_appearance.h"
#include "models/pane_node.h"
#include "models/tab_item.h"

using namespace pylon;

namespace {
// A compact picture of a tree: A, (A|B) for vertical, (A/B) for horizontal, with ratios
// shown when they are not 0.5.
std::string draw(const PaneNodePtr& n) {
  // A leaf is drawn as its session id; asLeaf is null for a split, which then falls through to
  // asSplit.
  if (const PaneLeaf* leaf = asLeaf(n)) return leaf->sessionId.toStdString();
  const PaneSplit* s = asSplit(n);
  std::string out = "(" + draw(s->first) + (s->axis == SplitAxis::vertical ? "|" : "/") + draw(s->second);
  // A ratio other than 0.5 is shown as a whole percent, for example 0.3 gives "@30"; an even split
  // shows no ratio.
  if (s->ratio != 0.5) out += "@" + std::to_string(int(s->ratio * 100));
  return out + ")";
}

PaneNodePtr split(SplitAxis axis, PaneNodePtr a, PaneNodePtr b, double ratio = 0.5) {
  return std::make_shared<PaneSplit>(axis, ratio, std::move(a), std::move(b));
}
const auto V = SplitAxis::vertical;
const auto H = SplitAxis::horizontal;

// A | (B over C)
PaneNodePtr threePanes(double rightRatio = 0.5) {
  // The right side is split so that B has rightRatio of the height and C the rest; the move cases
  // depend on this.
  return split(V, makeLeaf("A"), split(H, makeLeaf("B"), makeLeaf("C"), rightRatio));
}
}  // namespace

TEST(PaneTreeTest, SplitAndClose) {
  PaneNodePtr root = makeLeaf("A");
  // Splitting a lone leaf has to produce a new split root, so the result must be assigned back to
  // root.
  root = PaneTree::splitLeaf(root, "A", "B", V);
  EXPECT_EQ(draw(root), "(A|B)");
  const PaneNodePtr same = PaneTree::splitLeaf(root, "B", "C", H);
  EXPECT_EQ(same, root);  // changed in place
  EXPECT_EQ(draw(root), "(A|(B/C))");
  EXPECT_EQ(PaneTree::collectSessionIds(root), QStringList({"A", "B", "C"}));
  EXPECT_EQ(PaneTree::countLeaves(root), 3);
  // An unknown target leaves the tree unchanged and returns the same root.
  EXPECT_EQ(PaneTree::splitLeaf(root, "nobody", "D", V), root);
  EXPECT_EQ(draw(root), "(A|(B/C))");

  // The root ratio is set before closing so that the next check can see it survive.
  asSplit(root)->ratio = 0.3;
  // Closing B lifts its sibling C into the place of the (B/C) split, and the root keeps 0.3, which
  // gives "(A|C@30)".
  root = PaneTree::closeLeaf(root, "B");
  EXPECT_EQ(draw(root), "(A|C@30)");  // the sibling takes the parent's place, ratios elsewhere stay
  root = PaneTree::closeLeaf(root, "A");
  EXPECT_EQ(draw(root), "C");
  // Closing the last leaf leaves no tree, so nullptr is returned; an unknown id returns the root
  // as it was.
  EXPECT_EQ(PaneTree::closeLeaf(root, "C"), nullptr);
  EXPECT_EQ(PaneTree::closeLeaf(root, "unknown"), root);
}

TEST(PaneTreeTest, EvenRatiosAndBoxes) {
  PaneNodePtr root = split(V, makeLeaf("A"), split(V, makeLeaf("B"), makeLeaf("C"), 0.8), 0.2);
  // Every split is reset to 0.5, replacing the 0.2 and 0.8 set above, so draw shows no ratios.
  PaneTree::applyEvenRatios(root);
  EXPECT_EQ(draw(root), "(A|(B|C))");
  // Boxes come in leaf order as left, top, right and bottom fractions. A takes 0 to 0.5, and the
  // (B|C) half is cut at its middle, so B spans 0.5 to 0.75 and C spans 0.75 to 1.
  const auto boxes = PaneTree::collectLeafBoxes(root);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].second, (PaneBox{0, 0, 0.5, 1}));
  EXPECT_EQ(boxes[1].second, (PaneBox{0.5, 0, 0.75, 1}));
  EXPECT_EQ(boxes[2].second, (PaneBox{0.75, 0, 1, 1}));
}

TEST(PaneTreeTest, NeighboursMovesAndTies) {
  struct Case {
    double rightRatio;
    const char* session;
    PaneDirection direction;
    const char* after;  // "" when nothing moves
  };
  // A moving right swaps with the pane on the right that faces its middle. At 0.7, B covers 0 to
  // 0.7 of the height and wins. At 0.3, B covers only 0 to 0.3, so C is nearer and A ends up below
  // B.
  const std::vector<Case> cases = {
      {0.5, "A", PaneDirection::right, "(B|(A/C))"},  // B and C equally far: B comes first
      {0.7, "A", PaneDirection::right, "(B|(A/C@70))"},
      {0.3, "A", PaneDirection::right, "(C|(B/A@30))"},
      {0.5, "C", PaneDirection::up, "(A|(C/B))"},
      {0.5, "B", PaneDirection::left, "(B|(A/C))"},
      {0.5, "A", PaneDirection::left, ""},
      {0.5, "A", PaneDirection::up, ""},
      {0.5, "B", PaneDirection::up, ""},
      {0.5, "ghost", PaneDirection::left, ""},
  };
  for (const auto& c : cases) {
    const PaneNodePtr root = threePanes(c.rightRatio);
    const PaneNodePtr moved = PaneTree::movePane(root, c.session, c.direction);
    const std::string label = std::string(c.session) + " dir " + std::to_string(int(c.direction));
    // An empty after text means no move is expected, so the same root must come back and
    // hasNeighbor must agree.
    if (*c.after == '\0') {
      EXPECT_EQ(moved, root) << label;
      EXPECT_FALSE(PaneTree::hasNeighbor(root, c.session, c.direction)) << label;
    } else {
      EXPECT_NE(moved, root) << label;
      EXPECT_EQ(draw(moved), c.after) << label;
      // The original tree still draws like a freshly built one, which shows movePane built a new
      // tree instead of editing this one.
      EXPECT_EQ(draw(root), draw(threePanes(c.rightRatio))) << "the old tree is left alone";
    }
  }
  // Side by side: nothing above or below.
  const PaneNodePtr two = split(V, makeLeaf("A"), makeLeaf("B"));
  EXPECT_FALSE(PaneTree::hasNeighbor(two, "A", PaneDirection::up));
  EXPECT_FALSE(PaneTree::hasNeighbor(two, "B", PaneDirection::down));
  // Touching only at a corner does not count.
  const PaneNodePtr grid = split(V, split(H, makeLeaf("A"), makeLeaf("B")), split(H, makeLeaf("C"), makeLeaf("D")));
  EXPECT_EQ(PaneTree::findNeighborId(grid, "A", PaneDirection::right), QString("C"));
  EXPECT_EQ(PaneTree::findNeighborId(grid, "B", PaneDirection::right), QString("D"));
}

TEST(PaneTreeTest, FlipOnlyTheSplitAboveThePane) {
  const PaneNodePtr leaf = makeLeaf("A");
  // A lone leaf has no split to flip, so the same leaf is returned.
  EXPECT_EQ(PaneTree::flipSplitAxis(leaf, "A"), leaf);
  const PaneNodePtr two = split(V, makeLeaf("A"), makeLeaf("B"), 0.3);
  // Either child flips the split directly above it, and the ratio is kept.
  EXPECT_EQ(draw(PaneTree::flipSplitAxis(two, "B")), "(A/B@30)");
  EXPECT_EQ(draw(PaneTree::flipSplitAxis(two, "A")), "(A/B@30)");
  // The original split still draws as vertical, so the flip worked on a copy.
  EXPECT_EQ(draw(two), "(A|B@30)");
  // Only C's parent split changes from horizontal to vertical; the outer split is untouched.
  EXPECT_EQ(draw(PaneTree::flipSplitAxis(threePanes(), "C")), "(A|(B|C))");
  // A split root is always copied, so a flip is reported as a change.
  EXPECT_NE(PaneTree::flipSplitAxis(two, "ghost"), two);
}

TEST(LayoutNodeTest, MapFormsRoundTripAndReadLeniently) {
  auto leaf = std::make_shared<LayoutLeaf>();
  leaf->cwd = "$HOME/src";
  leaf->execProgram = "ssh";
  leaf->execArgs = {"-p", "22", "me@host"};
  auto plain = std::make_shared<LayoutLeaf>();
  auto splitNode = std::make_shared<LayoutSplit>();
  splitNode->axis = "horizontal";
  splitNode->ratio = 0.25;
  splitNode->first = leaf;
  splitNode->second = plain;

  // The keys come out in the order type, axis, ratio, first, second, and for a leaf type, cwd,
  // appearance, exec_program, exec_args. cwd is written as given, and the plain leaf shows no exec
  // keys.
  const Json map = splitNode->toMap();
  EXPECT_EQ(dumpJson(map),
            R"({"type":"split","axis":"horizontal","ratio":0.25,"first":{"type":"leaf","cwd":"$HOME/src",)"
            R"("appearance":{"background":"","foreground":"","font_family":"","font_size":0.0},)"
            R"("exec_program":"ssh","exec_args":["-p","22","me@host"]},"second":{"type":"leaf","cwd":"",)"
            R"("appearance":{"background":"","foreground":"","font_family":"","font_size":0.0}}})");
  // Reading the map and writing it again gives the same map, so nothing is lost on a round trip.
  EXPECT_EQ(LayoutNode::fromMap(map)->toMap(), map);

  // Lenient reading: unknown types are leaves, missing children are empty leaves, ratios and
  // appearance may be texts.
  const auto odd = LayoutNode::fromMap(Json::parse(
      R"({"type":"split","ratio":"0.7","first":{"type":"weird","cwd":"null","exec_args":[1,null,"x"],
          "exec_program":"prog","appearance":"{\"font_size\":\"14\",\"background\":\"null\"}"}})"));
  const auto* s = dynamic_cast<const LayoutSplit*>(odd.get());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->axis, "vertical");
  EXPECT_DOUBLE_EQ(s->ratio, 0.7);
  const auto* first = dynamic_cast<const LayoutLeaf*>(s->first.get());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->cwd, "");
  EXPECT_EQ(first->execArgs, QStringList({"1", "", "x"}));
  EXPECT_EQ(first->appearance.fontSize, 14);
  EXPECT_EQ(first->appearance.background, "");
  const auto* second = dynamic_cast<const LayoutLeaf*>(s->second.get());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->cwd, "");
  // Even a plain string in place of a node map yields a leaf, not a null pointer.
  EXPECT_TRUE(dynamic_cast<const LayoutLeaf*>(LayoutNode::fromMap(Json("garbage")).get()));
}

TEST(PaneAppearanceTest, CopyWithAndMaps) {
  const PaneAppearance base{"#101010", "#eeeeee", "Mono", 12};
  // Fields not named in the copyWith argument keep the values of base.
  const PaneAppearance bigger = base.copyWith({.fontSize = 16});
  EXPECT_EQ(bigger, (PaneAppearance{"#101010", "#eeeeee", "Mono", 16}));
  // An empty string given explicitly does replace the value, so copyWith treats an empty value
  // differently from one that is not given.
  EXPECT_EQ(base.copyWith({.background = ""}).background, "");
  EXPECT_EQ(dumpJson(PaneAppearance().toMap()), R"({"background":"","foreground":"","font_family":"","font_size":0.0})");
  // The text "14" is read as a number, a missing font_size gives 0, and the word "null" reads as
  // an empty background.
  EXPECT_EQ(PaneAppearance::fromMap(Json{{"font_size", "14"}}).fontSize, 14);
  EXPECT_EQ(PaneAppearance::fromMap(Json::object()).fontSize, 0);
  EXPECT_EQ(PaneAppearance::fromMap(Json{{"background", "null"}}).background, "");
}

TEST(WorkspaceStateTest, ReadsTabsLenientlyAndOrdersPinnedFirst) {
  // The number 5 and the empty object yield no tab, and the text entry is parsed as JSON, which
  // leaves three tabs. "yes" and "1" read as pinned, and active_tab "2" becomes 2.
  const Json map = Json::parse(R"({"active_tab":"2","tabs":[
      {"title":"one","pinned":"yes"}, 5, {}, "{\"title\":\"two\",\"pinned\":\"1\",\"goal_badge_top\":\"12.5\"}",
      {"title":"three","tab_color":"#ff0000","layout":{"type":"split"}}]})");
  const WorkspaceState w = WorkspaceState::fromMap(map);
  ASSERT_EQ(w.tabs.size(), 3u);
  EXPECT_EQ(w.activeTab, 2);
  // A missing font size defaults to 13, and a missing goalBadgeRight is -1.
  EXPECT_DOUBLE_EQ(w.fontSize, 13);
  EXPECT_TRUE(w.tabs[0].pinned);
  EXPECT_TRUE(w.tabs[1].pinned);
  EXPECT_DOUBLE_EQ(w.tabs[1].goalBadgeTop, 12.5);
  EXPECT_DOUBLE_EQ(w.tabs[1].goalBadgeRight, -1);
  EXPECT_FALSE(w.tabs[2].pinned);
  EXPECT_TRUE(dynamic_cast<const LayoutSplit*>(w.tabs[2].layout.get()));
  // Writing the state, reading it back and writing it again gives the same map as the first write.
  EXPECT_EQ(WorkspaceState::fromMap(w.toMap()).toMap(), w.toMap());

  struct T {
    QString name;
    bool pinned;
  };
  const QList<T> tabs = {{"A", false}, {"B", true}, {"C", false}, {"D", true}};
  QStringList order;
  // pinnedFirst accepts any type with a pinned field. Pinned tabs move to the front in their
  // original order, B then D, followed by the rest in order.
  for (const T& t : TabOrdering::pinnedFirst(tabs)) order << t.name;
  EXPECT_EQ(order, QStringList({"B", "D", "A", "C"}));
}
