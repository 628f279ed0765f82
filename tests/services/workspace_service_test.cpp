// The workspace saved through the configuration store and brought back with real sessions.
#include <gtest/gtest.h>

#include <QDir>

#include "services/config_service.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "services/workspace_service.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "util/app_env.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {
// Each test gets a temporary HOME and /bin/sh as the shell. All sessions are shut down before the
// overrides are cleared.
class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppEnv::clearOverridesForTest();
    AppEnv::setOverride("HOME", home.path());
    AppEnv::setOverride("SHELL", "/bin/sh");
    QDir().mkpath(home.file("src"));
  }
  void TearDown() override {
    test::await(manager.shutdownGracefully());
    AppEnv::clearOverridesForTest();
  }
  test::TempHome home;
  // Members are built in declaration order. home must exist before config's path lambda runs, and
  // config before manager and workspace.
  ConfigService config{ConfigService::Options{[this] { return home.file("app.json"); }}};
  SessionManager manager{config};
  WorkspaceService workspace{config, manager};
};
}  // namespace

TEST_F(WorkspaceTest, SavesHomeRelativeDirectoriesAndRestoresTheLayout) {
  SessionSpec inSrc;
  inSrc.cwd = home.file("src");
  TerminalSession* a = manager.createSession(inSrc);
  SessionSpec ssh;
  ssh.execProgram = "/bin/sh";
  ssh.execArgs = {"-c", "sleep 30"};
  ssh.appearance.fontSize = 16;
  TerminalSession* b = manager.createSession(ssh);
  TerminalSession* c = manager.createSession({});

  TabItem first;
  first.id = "t1";
  first.root = std::make_shared<PaneSplit>(SplitAxis::horizontal, 0.3, makeLeaf(a->id()), makeLeaf(b->id()));
  first.pinned = true;
  first.goal = "ship it";
  TabItem second;
  second.id = "t2";
  second.root = makeLeaf(c->id());
  // sess_gone names no session, so this pane saves with an empty cwd.
  TabItem ghost;  // a pane whose session is gone saves as an empty leaf
  ghost.id = "t3";
  ghost.root = makeLeaf("sess_gone");
  // The first argument is the active tab index that is later read back as "active_tab".
  workspace.save(1, {first, second, ghost}, 13);

  const Json saved = config.getSection("workspace");
  const Json& layout = saved["tabs"][0]["layout"];
  EXPECT_EQ(layout["axis"], "horizontal");
  // Directories under HOME are saved with $HOME in place of the home path.
  EXPECT_EQ(layout["first"]["cwd"], "$HOME/src");
  // A session with the default program saves no exec_program.
  EXPECT_FALSE(layout["first"].contains("exec_program"));
  EXPECT_EQ(layout["second"]["exec_program"], "/bin/sh");
  EXPECT_EQ(layout["second"]["appearance"]["font_size"], 16.0);
  EXPECT_EQ(saved["tabs"][2]["layout"]["cwd"], "");
  EXPECT_EQ(saved["active_tab"], 1);

  const auto restored = workspace.restore();
  ASSERT_TRUE(restored);
  ASSERT_EQ(restored->tabs.size(), 3);
  EXPECT_EQ(restored->activeTab, 1);
  const TabItem& r = restored->tabs[0];
  EXPECT_TRUE(r.pinned);
  EXPECT_EQ(r.goal, "ship it");
  // Restoring makes new tabs and new sessions, so neither tab ids nor session ids carry over.
  EXPECT_NE(r.id, "t1");
  const PaneSplit* split = asSplit(r.root);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->axis, SplitAxis::horizontal);
  EXPECT_DOUBLE_EQ(split->ratio, 0.3);
  TerminalSession* restoredA = manager.getSession(asLeaf(split->first)->sessionId);
  TerminalSession* restoredB = manager.getSession(asLeaf(split->second)->sessionId);
  ASSERT_TRUE(restoredA && restoredB);
  EXPECT_EQ(restoredA->cwd(), home.file("src"));
  EXPECT_EQ(restoredB->execProgram(), "/bin/sh");
  EXPECT_EQ(restoredB->appearance().fontSize, 16);
  EXPECT_NE(restoredA->id(), a->id());
}

TEST_F(WorkspaceTest, DamagedWorkspacesRestoreWhatTheyCan) {
  struct Case {
    const char* json;
    int tabs;  // 0: nothing to restore
    int active;
  };
  // An active tab outside the range, such as 7 or -1, becomes 0, while the text "1" is read as 1.
  // Tabs that are not objects are dropped, and a nothing-left result is no workspace at all. An
  // unknown layout type still gives a tab.
  const std::vector<Case> cases = {
      {R"({})", 0, 0},
      {R"({"tabs":"nope"})", 0, 0},
      {R"({"tabs":[1, {}, "x"]})", 0, 0},
      {R"({"active_tab":7,"tabs":[{"title":"a"},{"title":"b"},{"title":"c"}]})", 3, 0},
      {R"({"active_tab":-1,"tabs":[{"title":"a"},{"title":"b"}]})", 2, 0},
      {R"({"active_tab":"1","tabs":[{"layout":{"type":"alien"}},{"layout":{"type":"split","ratio":"x","first":5,
          "second":{"cwd":"/no/such/dir/at/all"}}}]})", 2, 1},
  };
  for (const auto& c : cases) {
    config.setSection("workspace", Json::parse(c.json));
    const auto restored = workspace.restore();
    if (c.tabs == 0) {
      EXPECT_FALSE(restored) << c.json;
      continue;
    }
    ASSERT_TRUE(restored) << c.json;
    EXPECT_EQ(restored->tabs.size(), c.tabs) << c.json;
    EXPECT_EQ(restored->activeTab, c.active) << c.json;
  }
  // The last case: a split with a damaged ratio and children still gives two running panes,
  // the vanished directory falling back to home.
  const auto last = workspace.restore();
  const PaneSplit* split = asSplit(last->tabs[1].root);
  ASSERT_TRUE(split);
  // The ratio "x" cannot be read, so the split falls back to 0.5.
  EXPECT_DOUBLE_EQ(split->ratio, 0.5);
  EXPECT_EQ(manager.getSession(asLeaf(split->second)->sessionId)->cwd(), home.path());
}

namespace {
// A split counts the leaves of both children, a leaf counts 1, and anything else counts 0.
int leavesOf(const PaneNodePtr& node) {
  if (const PaneSplit* split = asSplit(node)) return leavesOf(split->first) + leavesOf(split->second);
  return asLeaf(node) ? 1 : 0;
}
}  // namespace

// A workspace from a copied or damaged file can hold any number of panes; a start brings back
// a bounded number (one shell each) and says in the log what it left out.
TEST_F(WorkspaceTest, RestoreIsBoundedInTabsAndPanesPerTab) {
  WorkspaceService bounded{config, manager, {.maxTabs = 2, .maxPanesPerTab = 3}};
  Json chain = Json{{"type", "leaf"}};
  // Each pass wraps the chain in a split with one more leaf, so one starting leaf plus five passes
  // gives six panes.
  for (int i = 0; i < 5; ++i) chain = Json{{"type", "split"}, {"axis", "vertical"}, {"first", Json{{"type", "leaf"}}}, {"second", chain}};
  config.setSection("workspace", Json{{"active_tab", 2},
                                      {"tabs", Json::array({Json{{"title", "six panes"}, {"layout", chain}},
                                                            Json{{"title", "b"}}, Json{{"title", "c"}}})}});
  test::LogCapture log;
  const auto restored = bounded.restore();
  ASSERT_TRUE(restored);
  ASSERT_EQ(restored->tabs.size(), 2);
  EXPECT_EQ(leavesOf(restored->tabs[0].root), 3);
  EXPECT_EQ(leavesOf(restored->tabs[1].root), 1);
  // Active tab 2 falls outside the two restored tabs, so tab 0 becomes active.
  EXPECT_EQ(restored->activeTab, 0);  // the saved active tab was left out
  EXPECT_TRUE(log.all().contains("restored the first 2 of 3 tabs")) << log.all().toStdString();
  // Tabs are numbered from 1 in the log. Of the six panes, the first three are kept.
  EXPECT_TRUE(log.all().contains("tab 1 restored with 3 panes; 3 more were left out")) << log.all().toStdString();
}
