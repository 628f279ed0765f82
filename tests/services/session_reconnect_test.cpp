// A connection to a saved host that ends with ssh's failure status keeps its screen and can
// start again in place; every other ending is an ordinary exit.
#include <gtest/gtest.h>

#include <QTest>

#include "localization/app_localizations.h"
#include "services/config_service.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "support/file_fixtures.h"
#include "support/test_support.h"
#include "terminal/terminal.h"
#include "util/app_env.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

class SessionReconnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppEnv::clearOverridesForTest();
    AppEnv::setOverride("HOME", home.path());
  }
  void TearDown() override {
    test::await(manager.shutdownGracefully());
    AppEnv::clearOverridesForTest();
  }
  // A program that counts its runs in a file, prints, and exits with the status.
  TerminalSession* start(int status, const QString& reconnectName, bool onAnyExit = false) {
    SessionSpec spec;
    spec.execProgram = "/bin/sh";
    spec.execArgs = {"-c", QString("echo run >> '%1'; echo out-%2; exit %2").arg(home.file("runs")).arg(status)};
    TerminalSession* s = manager.createSession(spec);
    s->setReconnectName(reconnectName, onAnyExit);
    return s;
  }
  QString text(TerminalSession* s) const { return QString::fromStdString(s->emulator().bufferText()); }
  int runs() const { return test::readTextFile(home.file("runs")).count("run"); }

  test::TempHome home;
  ConfigService config{ConfigService::Options{[this] { return home.file("app.json"); }}};
  SessionManager manager{config};
};

}  // namespace

TEST_F(SessionReconnectTest, OnlySshFailureOfASavedHostWaitsForReconnect) {
  const struct {
    int status;
    const char* name;
    bool onAnyExit;
    bool waits;
  } cases[] = {
      {255, "lab", false, true},
      {0, "lab", false, false},
      {1, "lab", false, false},
      {255, "", false, false},  // not started from a saved host
      {0, "lab", true, true},   // a one-off command keeps its outcome readable
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << " " << c.name << " " << c.onAnyExit);
    TerminalSession* s = start(c.status, c.name, c.onAnyExit);
    ASSERT_TRUE(test::waitUntil([&] { return s->exited(); }, 10s));
    EXPECT_EQ(s->exitCode(), c.status);
    EXPECT_EQ(s->awaitingReconnect(), c.waits);
    const QString prompt = AppLocalizations::translate(c.onAnyExit ? "app.ssh.rerun_prompt" : "app.ssh.reconnect_prompt",
                                                       Json{{"name", c.name}});
    EXPECT_EQ(text(s).contains(prompt), c.waits) << text(s).toStdString();
    manager.closeSession(s->id());
  }
}

TEST_F(SessionReconnectTest, ReconnectRunsTheSameProgramBelowTheOldOutput) {
  TerminalSession* s = start(255, "lab");
  ASSERT_TRUE(test::waitUntil([&] { return s->awaitingReconnect(); }, 10s));
  const QString prompt = AppLocalizations::translate("app.ssh.reconnect_prompt", Json{{"name", "lab"}});
  // The line stands on a line of its own, below the output.
  const QStringList lines = text(s).split('\n');
  EXPECT_TRUE(lines.contains(prompt)) << text(s).toStdString();
  EXPECT_LT(lines.indexOf("out-255"), lines.indexOf(prompt));
  EXPECT_FALSE(s->emulator().cursor().visible);  // nothing to type into while waiting

  s->reconnect();
  EXPECT_FALSE(s->awaitingReconnect());
  EXPECT_TRUE(s->emulator().cursor().visible);
  ASSERT_TRUE(test::waitUntil([&] { return runs() == 2 && s->awaitingReconnect(); }, 10s));
  EXPECT_EQ(text(s).count("out-255"), 2);  // the first run's output is still there
  EXPECT_EQ(text(s).count(prompt), 2);
  s->reconnect();
  s->reconnect();  // a second press before the program has ended does nothing
  ASSERT_TRUE(test::waitUntil([&] { return runs() == 3 && s->awaitingReconnect(); }, 10s));
  QTest::qWait(200);
  EXPECT_EQ(runs(), 3);

  // Restarting from the menu also starts again and brings the cursor back.
  s->restart();
  EXPECT_FALSE(s->awaitingReconnect());
  EXPECT_TRUE(s->emulator().cursor().visible);
  ASSERT_TRUE(test::waitUntil([&] { return runs() == 4; }, 10s));
}
