// Sessions with real shells on real pseudo-terminals.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>
#include <QTemporaryDir>
#include <csignal>

#include "services/config_service.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "support/file_fixtures.h"
#include "support/test_support.h"
#include "terminal/terminal.h"
#include "util/app_env.h"
#include "util/app_process.h"
#include "util/runtime_settings.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

// The buffer text spans both scrollback and screen; the scrollback test relies on this when it
// checks for the first lines of output.
QString screenText(TerminalSession* s) { return QString::fromStdString(s->emulator().bufferText()); }

// Polls the screen until the text appears or the timeout passes, which is 10 s unless given.
bool waitForText(TerminalSession* s, const QString& text, std::chrono::milliseconds timeout = 10s) {
  return test::waitUntil([&] { return screenText(s).contains(text); }, timeout);
}

// Each test gets a temporary HOME, a fresh configuration file inside it and a manager over that
// configuration. Nothing leaks between tests except static runtime settings, which TearDown
// restores.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppEnv::clearOverridesForTest();
    AppEnv::setOverride("HOME", home.path());
    // A plain shell without the user's start-up files keeps the screens predictable.
    AppEnv::setOverride("SHELL", "/bin/sh");
    config = std::make_unique<ConfigService>(ConfigService::Options{[this] { return home.file("app.json"); }});
    manager = std::make_unique<SessionManager>(*config);
  }
  void TearDown() override {
    // Hooks installed by a test point at its locals, which are gone by now.
    for (const QString& id : manager->sessionIds()) manager->getSession(id)->onChanged = nullptr;
    // Every session is ended before the overrides are cleared, so no shell outlives the test's
    // temporary home.
    test::await(manager->shutdownGracefully());
    AppEnv::clearOverridesForTest();
    // RuntimeSettings is static, so the scrollback test's changes would otherwise reach later
    // tests.
    RuntimeSettings::scrollbackLines = static_cast<int>(Settings::scrollbackLines.fallback);
  }
  // Builds a spec that runs /bin/sh -c with the script, so the session runs a program instead of a
  // shell with an init command.
  SessionSpec program(const QString& script) {
    SessionSpec spec;
    spec.execProgram = "/bin/sh";
    spec.execArgs = {"-c", script};
    return spec;
  }

  test::TempHome home;
  std::unique_ptr<ConfigService> config;
  std::unique_ptr<SessionManager> manager;
};

}  // namespace

// The output "hello-42" proves the shell evaluated the command. The echoed input line would only
// show the unexpanded text.
TEST_F(SessionTest, InitCommandRunsAndItsOutputReachesTheScreen) {
  SessionSpec spec;
  spec.initCommand = "   echo hello-$((6*7))   ";
  TerminalSession* s = manager->createSession(spec);
  EXPECT_TRUE(waitForText(s, "hello-42")) << screenText(s).toStdString();
  EXPECT_EQ(s->cwd(), home.path());  // no start directory: home
}

// With LANG unset the session gets en_US.UTF-8. A LANG override is passed through, but TERM stays
// xterm-256color even when overridden to dumb.
TEST_F(SessionTest, EnvironmentHasTermAndLang) {
  const QByteArray savedLang = qgetenv("LANG");
  qunsetenv("LANG");
  TerminalSession* s = manager->createSession(program("echo \"T=$TERM L=$LANG\"; sleep 30"));
  EXPECT_TRUE(waitForText(s, "T=xterm-256color L=en_US.UTF-8")) << screenText(s).toStdString();

  AppEnv::setOverride("LANG", "C.UTF-8");
  AppEnv::setOverride("TERM", "dumb");
  TerminalSession* own = manager->createSession(program("echo \"T=$TERM L=$LANG\"; sleep 30"));
  EXPECT_TRUE(waitForText(own, "T=xterm-256color L=C.UTF-8")) << screenText(own).toStdString();
  // LANG is restored only if it was set before, since a null value means it was absent.
  if (!savedLang.isNull()) qputenv("LANG", savedLang);
}

// $0 is plain /bin/sh with no arguments, and after a 300 ms wait the init command still has not
// been typed.
TEST_F(SessionTest, ProgramsGetNoLoginFlagAndNoInitCommand) {
  SessionSpec spec = program("echo \"args:$0:$#\"; sleep 30");
  spec.initCommand = "echo typed";
  TerminalSession* s = manager->createSession(spec);
  EXPECT_TRUE(waitForText(s, "args:/bin/sh:0"));
  // A predicate that is never true simply lets events run for the given time.
  test::waitUntil([] { return false; }, 300ms);
  EXPECT_FALSE(screenText(s).contains("typed"));
}

TEST_F(SessionTest, Osc7ReportsMoveTheWorkingDirectoryAndNotifyOnce) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("My Dir"));
  // The path is percent-encoded with "/" kept, so the space in "My Dir" becomes %20. The % signs
  // are then doubled for printf.
  const QString encoded = QString(QUrl::toPercentEncoding(dir.filePath("My Dir"), "/"));
  // The second report is the same place again; the third arrives split across two writes.
  TerminalSession* s = manager->createSession(program(
      QStringLiteral("printf '\\033]7;file://host%1\\007'; sleep 0.3; printf '\\033]7;file://host%1\\033\\\\'; "
                     "sleep 0.3; printf '\\033]7;file://h/tm'; sleep 0.3; printf 'p\\007'; echo done; sleep 30")
          .arg(QString(encoded).replace("%", "%%"))));
  int notified = 0;
  QStringList seen;
  s->onChanged = [&] {
    ++notified;
    seen << s->cwd();
  };
  const bool done = waitForText(s, "done");
  s->onChanged = nullptr;  // the locals it uses end with the test
  ASSERT_TRUE(done) << screenText(s).toStdString();
  test::waitUntil([&] { return s->cwd() == "/tmp"; }, 2s);
  // The repeated report adds no notification, and the split one completes into "/tmp", giving
  // exactly two notifications in order.
  EXPECT_EQ(seen, QStringList({dir.filePath("My Dir"), "/tmp"}));
  EXPECT_EQ(notified, 2);
}

// The cases show that the last report in the text wins and that BEL and ESC-backslash both end a
// report. They also show that a scheme in capitals or a host with no path gives nothing, that a
// bad escape stays as written, and that UTF-8 escapes are decoded.
TEST(Osc7Test, ParseReports) {
  struct Case {
    QString text;
    std::optional<QString> dir;
  };
  const std::vector<Case> cases = {
      {"\x1b]7;file://host/Users/me/My%20Dir\x07", "/Users/me/My Dir"},
      {"\x1b]7;file:///a\x07 text \x1b]7;file://x/b\x1b\\", "/b"},
      {"\x1b]7;FILE://host/a\x07", std::nullopt},
      {"\x1b]7;file://hostpath\x07", std::nullopt},
      {"\x1b]7;file://host/bad%zzescape\x07", "/bad%zzescape"},
      {"\x1b]7;file://host/%C3%A9t%C3%A9\x07", QString::fromUtf8("/\xC3\xA9t\xC3\xA9")},
      {"no report", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalSession::parseOsc7Dir(c.text), c.dir) << c.text.toStdString();
}

// The start directory that does not exist is replaced by home before the shell starts, so cwd()
// reports home at once.
TEST_F(SessionTest, VanishedStartDirectoryStartsAtHome) {
  SessionSpec spec;
  spec.cwd = home.file("gone/away");
  spec.initCommand = "pwd";
  TerminalSession* s = manager->createSession(spec);
  EXPECT_EQ(s->cwd(), home.path());
  EXPECT_TRUE(waitForText(s, home.path()));
}

// The HUP trap lets the old run end with status 0. Restart must clear screen and scrollback at
// once, start a new process, and neither mark the session exited nor call onChanged for the old
// process's exit.
TEST_F(SessionTest, RestartClearsTheScreenAndIgnoresTheOldExit) {
  // Running sleep in the background and waiting lets the HUP trap run promptly, since the shell's
  // wait is interrupted by the signal.
  TerminalSession* s = manager->createSession(program("echo first-run; trap 'exit 0' HUP; sleep 30 & wait"));
  int changes = 0;
  s->onChanged = [&] { ++changes; };
  ASSERT_TRUE(waitForText(s, "first-run"));
  const qint64 oldPid = s->pid();
  s->restart();
  EXPECT_FALSE(screenText(s).contains("first-run"));
  EXPECT_EQ(s->emulator().scrollbackSize(), 0u);
  ASSERT_TRUE(waitForText(s, "first-run"));  // the same program again
  EXPECT_NE(s->pid(), oldPid);
  test::waitUntil([&] { return !AppProcess::isProcessAlive(oldPid); }, 5s);
  test::waitUntil([] { return false; }, 200ms);
  EXPECT_FALSE(s->exited());
  EXPECT_EQ(changes, 0);
}

// The one exit calls onChanged exactly once. After disposal a second dispose and a restart change
// nothing, and pid stays 0.
TEST_F(SessionTest, ExitIsNoticedAndDisposeIsIdempotent) {
  TerminalSession* s = manager->createSession(program("exit 3"));
  int changes = 0;
  s->onChanged = [&] { ++changes; };
  ASSERT_TRUE(test::waitUntil([&] { return s->exited(); }, 10s));
  EXPECT_EQ(changes, 1);
  s->dispose();
  s->dispose();
  EXPECT_TRUE(s->disposed());
  s->restart();  // does nothing once disposed
  EXPECT_EQ(s->pid(), 0);
}

// The script ignores HUP, so only the kill after the 300 ms grace period ends it.
TEST_F(SessionTest, HangUpIgnoredMeansKillAfterTheGracePeriod) {
  TerminalSession* s = manager->createSession(program("trap '' HUP; echo ready; while :; do sleep 1; done"));
  ASSERT_TRUE(waitForText(s, "ready"));
  const qint64 pid = s->pid();
  test::await(s->terminateGracefully(300ms));
  EXPECT_TRUE(s->disposed());
  EXPECT_TRUE(test::waitUntil([&] { return !AppProcess::isProcessAlive(pid); }, 5s));
}

// Twenty HUP-ignoring sessions with a 500 ms grace: serial handling would take 10 s, while a
// shared grace finishes well under the 5 s bound.
TEST_F(SessionTest, TwentySessionsShareOneGracePeriod) {
  manager->setGraceOverrideForTest(500ms);
  QList<qint64> pids;
  for (int i = 0; i < 20; ++i) {
    TerminalSession* s = manager->createSession(program("trap '' HUP; echo ready; while :; do sleep 1; done"));
    ASSERT_TRUE(waitForText(s, "ready"));
    pids << s->pid();
  }
  QElapsedTimer elapsed;
  elapsed.start();
  test::await(manager->shutdownGracefully());
  // One after another would take 20 grace periods (10 s); together they take about one.
  EXPECT_LT(elapsed.elapsed(), 5000);
  EXPECT_TRUE(manager->sessionIds().isEmpty());
  for (qint64 pid : pids) EXPECT_TRUE(test::waitUntil([&] { return !AppProcess::isProcessAlive(pid); }, 5s));
}

// Default titles count every session created, so the third is "Term #3" even though the second
// took its own title.
TEST_F(SessionTest, ManagerTitlesIdsActiveSessionAndGrace) {
  SessionSpec titled;
  titled.title = "mine";
  TerminalSession* a = manager->createSession({});
  TerminalSession* b = manager->createSession(titled);
  TerminalSession* c = manager->createSession({});
  EXPECT_EQ(a->title(), "Term #1");
  EXPECT_EQ(b->title(), "mine");
  EXPECT_EQ(c->title(), "Term #3");
  const QRegularExpression idShape("^sess_[0-9a-f]{12}$");
  for (TerminalSession* s : {a, b, c}) EXPECT_TRUE(idShape.match(s->id()).hasMatch()) << s->id().toStdString();

  manager->setActiveSession(b);
  EXPECT_EQ(manager->getActiveSession(), b);
  manager->closeSession(b->id());
  // Closing the active session leaves no active session. An unknown id is ignored, and the
  // remaining ids keep their creation order.
  EXPECT_EQ(manager->getActiveSession(), nullptr);
  manager->closeSession("sess_unknown");
  EXPECT_EQ(manager->sessionIds(), QStringList({a->id(), c->id()}));

  // Zero, negative and non-numeric grace values fall back to 10 s, while 3 is used as given.
  for (const auto& [value, seconds] : std::vector<std::pair<Json, int>>{{0, 10}, {-5, 10}, {3, 3}, {"x", 10}}) {
    config->setSectionValue("shutdown_grace_seconds", "terminal", value);
    EXPECT_EQ(manager->resolveShutdownGraceTimeout(), std::chrono::seconds(seconds)) << value.dump();
  }
}

TEST_F(SessionTest, ScrollbackSettingReachesNewAndOpenSessions) {
  // The stored value, the runtime setting and the open sessions are updated in turn. Each step
  // feeds the next.
  auto setScrollback = [&](int lines) {
    config->setSectionValue("scrollback_lines", "terminal", lines);
    config->applyRuntimeSettings();
    manager->applyScrollbackLimit();
  };
  setScrollback(5000);
  TerminalSession* s = manager->createSession(program("seq 1 3000; echo DONE; sleep 30"));
  EXPECT_EQ(s->emulator().scrollbackCapacity(), 5000u) << "a new session takes the setting";
  ASSERT_TRUE(waitForText(s, "3000\nDONE"));
  // 3000 lines fit in a scrollback of 5000, so the very first lines are still there.
  ASSERT_TRUE(screenText(s).startsWith("1\n2\n"));

  // Lowering the limit to 1000 trims the open session's scrollback to 1000 lines, dropping the
  // oldest and keeping the tail.
  setScrollback(1000);
  EXPECT_EQ(s->emulator().scrollbackCapacity(), 1000u) << "an open session follows a change";
  EXPECT_EQ(s->emulator().scrollbackSize(), 1000u);
  const QString kept = screenText(s);
  EXPECT_TRUE(kept.endsWith("3000\nDONE")) << kept.right(100).toStdString();
  EXPECT_FALSE(kept.startsWith("1\n2\n")) << "the oldest lines went";

  // Stored values outside the range are used within it; a larger limit keeps every line.
  setScrollback(200000);
  EXPECT_EQ(s->emulator().scrollbackCapacity(), 50000u);
  EXPECT_EQ(screenText(s), kept);
  setScrollback(10);
  EXPECT_EQ(s->emulator().scrollbackCapacity(), 1000u);
  EXPECT_EQ(config->get(Settings::scrollbackLines), 10) << "the stored value stays as stored";
}

// An empty manager's shutdown completes without waiting.
TEST(SessionManagerShutdown, NoSessionsCompletesAtOnce) {
  test::TempHome home;
  ConfigService config(ConfigService::Options{[&] { return home.file("app.json"); }});
  SessionManager manager(config);
  test::await(manager.shutdownGracefully());
  EXPECT_TRUE(manager.sessionIds().isEmpty());
}

TEST_F(SessionTest, SixteenFloodingSessionsDeliverEverythingWithinTheScrollbackBound) {
  QList<TerminalSession*> sessions;
  // seq 1 2600000 writes about 20 MB per session. All sixteen must reach their exit within 240 s,
  // with the tail intact and the scrollback no larger than the limit.
  for (int i = 0; i < 16; ++i) sessions << manager->createSession(program("seq 1 2600000; echo END-$((40+2))"));
  // About 20 MB each; every session must show the end of its own stream.
  ASSERT_TRUE(test::waitUntil(
      [&] { return std::all_of(sessions.begin(), sessions.end(), [](TerminalSession* s) { return s->exited(); }); },
      240s));
  for (TerminalSession* s : sessions) {
    const QString text = screenText(s);
    EXPECT_TRUE(text.contains("2599999\n2600000\nEND-42")) << text.right(200).toStdString();
    EXPECT_LE(s->emulator().scrollbackSize(), static_cast<size_t>(RuntimeSettings::scrollbackLines));
  }
}

// The window's first shell starts before the window exists; the first session takes it over,
// gives it the pane's size, and only then types the init command into it.
TEST_F(SessionTest, EarlyShellIsTakenOverByTheFirstSessionAndTypedIntoAtItsSize) {
  // The early login shell starts at 80x24 before any session exists. The first session waits up to
  // 10 s for the pane's size before typing its init command.
  manager->prestartLoginShell(QString(), 80, 24);
  const qint64 early = manager->prestartedShellPid();
  ASSERT_NE(early, 0);
  manager->setWaitForFirstSize(10s);
  SessionSpec spec;
  spec.initCommand = "echo size=$(stty size)";
  TerminalSession* s = manager->createSession(spec);
  // The session adopts the early shell's process, so the manager no longer holds a prestarted one.
  EXPECT_EQ(manager->prestartedShellPid(), 0);
  EXPECT_EQ(s->pid(), early);  // running before the pane gave a size
  test::waitUntil([] { return false; }, 300ms);
  EXPECT_FALSE(screenText(s).contains("size=")) << "typed before the size was known";

  s->emulator().resize(100, 30);  // what the view does when it is laid out
  // stty size prints rows then columns, so a 100x30 resize shows as "30 100".
  EXPECT_TRUE(waitForText(s, "size=30 100")) << screenText(s).toStdString();
  EXPECT_EQ(s->cwd(), home.path());
}

// When the first session is a program or starts in another directory, it gets its own process and
// the early shell is hung up. Each case uses its own manager and shuts it down.
TEST_F(SessionTest, EarlyShellThatDoesNotFitTheFirstSessionIsHungUp) {
  struct Case {
    const char* name;
    std::function<SessionSpec()> spec;
  };
  const Case cases[] = {
      {"a program", [this] { return program("echo own-program; sleep 30"); }},
      {"another directory", [] {
         SessionSpec spec;
         spec.cwd = QDir::tempPath();
         spec.initCommand = "echo own-shell";
         return spec;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionManager sessions(*config);
    sessions.prestartLoginShell(QString(), 80, 24);
    const qint64 early = sessions.prestartedShellPid();
    ASSERT_NE(early, 0);
    TerminalSession* s = sessions.createSession(c.spec());
    EXPECT_NE(s->pid(), early);
    EXPECT_TRUE(waitForText(s, "own-")) << screenText(s).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return !AppProcess::isProcessAlive(early); }, 5s));
    test::await(sessions.shutdownGracefully());
  }
}
