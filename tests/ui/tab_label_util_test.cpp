// Tab labels from real sessions and their titles.
#include <gtest/gtest.h>

#include "models/tab_icon.h"
#include "services/config_service.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "support/test_support.h"
#include "terminal/terminal.h"
#include "util/app_env.h"
#include "ui/app_icons.h"
#include "ui/tab_label_util.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

// Each test gets a temporary HOME, a ConfigService that reads app.json under it, and a
// SessionManager over that config. Sessions made through session() are real processes that live
// until TearDown shuts them down.
class TabLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Overrides are cleared before HOME is set, so nothing set by an earlier test stays in effect.
    AppEnv::clearOverridesForTest();
    AppEnv::setOverride("HOME", home.path());
    // The config path is given as a lambda, so it always points inside this test's temporary home.
    config = std::make_unique<ConfigService>(ConfigService::Options{[this] { return home.file("app.json"); }});
    sessions = std::make_unique<SessionManager>(*config);
    // The grace override is set before any session exists, so it covers every session that
    // TearDown's awaited shutdown stops.
    sessions->setGraceOverrideForTest(200ms);
  }
  void TearDown() override {
    // Awaiting the shutdown ends the `sleep 30` shells before the temporary home is removed.
    // Clearing overrides afterwards keeps HOME from reaching the next test.
    test::await(sessions->shutdownGracefully());
    AppEnv::clearOverridesForTest();
  }

  // A session titled `title` running a quiet program; its id.
  QString session(const QString& title) {
    SessionSpec spec;
    spec.title = title;
    // A shell that only sleeps prints nothing, so the session keeps the title it was given.
    spec.execProgram = "/bin/sh";
    spec.execArgs = {"-c", "sleep 30"};
    return sessions->createSession(spec)->id();
  }

  // Every tab built here has the id "tab_1". A null root stands for a tab with no panes.
  static TabItem tab(const QString& title, const QString& goal, PaneNodePtr root) {
    TabItem t;
    t.id = "tab_1";
    t.title = title;
    t.goal = goal;
    t.root = std::move(root);
    return t;
  }

  // Only the shape of the tree matters to the labels; the axis and the 0.5 ratio are fixed.
  static PaneNodePtr split(PaneNodePtr a, PaneNodePtr b) {
    return std::make_shared<PaneSplit>(SplitAxis::vertical, 0.5, std::move(a), std::move(b));
  }

  test::TempHome home;
  std::unique_ptr<ConfigService> config;
  std::unique_ptr<SessionManager> sessions;
};

}  // namespace

// Pane titles are read left to right through the tree. The "gone" leaf names no session and adds
// nothing. " zsh " is trimmed and then dedupes with "zsh", so the panes give "vim, zsh". In case 2
// the blank title is dropped and the goal is trimmed. Case 3 has no root, so it has no pane part.
// Case 4 keeps only the number.
TEST_F(TabLabelTest, JumpLabelJoinsNumberTitleGoalAndDistinctPaneTitles) {
  // vim | (zsh / zsh), with a pane whose session is gone in between.
  const PaneNodePtr panes =
      split(makeLeaf(session("vim")), split(makeLeaf("gone"), split(makeLeaf(session(" zsh ")), makeLeaf(session("zsh")))));
  const struct {
    TabItem tab;
    int number;
    QString expected;
  } cases[] = {
      {tab("api", "fix login", panes), 1, "#1 · api · fix login · vim, zsh"},
      {tab("  ", "fix login ", panes), 2, "#2 · fix login · vim, zsh"},
      {tab(" api ", "  ", nullptr), 3, "#3 · api"},
      {tab("", "", makeLeaf("gone")), 4, "#4"},
  };
  for (const auto& c : cases) {
    // The expected label is streamed as the failure message, which names the case that failed.
    EXPECT_EQ(TabLabelUtil::jumpLabel(c.tab, c.number, *sessions), c.expected) << c.expected.toStdString();
  }
  // paneTitles gives the same trimmed, deduplicated list without the number, title or goal.
  EXPECT_EQ(TabLabelUtil::paneTitles(tab("", "", panes), *sessions), QStringList({"vim", "zsh"}));
}

// Fallback order: the tab's own title, then the first pane's current title, then "Terminal".
TEST_F(TabLabelTest, DisplayLabelFallsBackToTheFirstPanesTitleThenToTerminal) {
  const QString vimId = session("vim");
  const PaneNodePtr panes = split(makeLeaf(vimId), makeLeaf(session("zsh")));
  EXPECT_EQ(TabLabelUtil::displayLabel(tab("api", "", panes), *sessions), "api");
  EXPECT_EQ(TabLabelUtil::displayLabel(tab("", "", panes), *sessions), "vim");

  // The program's own title, as it sets it, replaces the one the pane started with.
  sessions->getSession(vimId)->emulator().write("\x1b]2;htop\x07");
  // The OSC 2 sequence written into the emulator sets the vim session's title to "htop". The first
  // pane's label follows that title at once.
  EXPECT_EQ(TabLabelUtil::displayLabel(tab("", "", panes), *sessions), "htop");

  // A leaf whose session does not exist and a tab with no root both fall back to "Terminal".
  EXPECT_EQ(TabLabelUtil::displayLabel(tab("", "", makeLeaf("gone")), *sessions), "Terminal");
  EXPECT_EQ(TabLabelUtil::displayLabel(tab("", "", nullptr), *sessions), "Terminal");
}

TEST(TabIconTest, SixteenIconsInPickerOrderAllDrawable) {
  QStringList keys;
  for (const TabIcon& icon : TabIcon::all()) {
    keys << icon.key;
    const auto name = TabIcon::resolve(icon.key);
    ASSERT_TRUE(name) << icon.key.toStdString();
    // A code point of 0 would mean the resolved name has no glyph to draw.
    EXPECT_NE(AppIcons::codePoint(*name), 0u) << icon.key.toStdString() << " -> " << name->toStdString();
    EXPECT_FALSE(icon.label.isEmpty());
  }
  // Comparing the whole list pins both the count of 16 and the order the picker shows.
  EXPECT_EQ(keys, QStringList({"terminal", "server", "cloud", "database", "code", "branch", "bug", "deploy", "build",
                               "logs", "test", "docs", "ai", "lock", "warning", "star"}));
  EXPECT_FALSE(TabIcon::resolve(""));
  EXPECT_FALSE(TabIcon::resolve("nope"));
}
