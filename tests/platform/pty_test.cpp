#include "platform/pty.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "support/test_support.h"
#include "util/app_process.h"

namespace pylon {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr auto kWait = 20s;

// A Pty with everything it reports collected.
class Session {
 public:
  Session() {
    QObject::connect(&pty, &Pty::outputReceived, &pty, [this](const QByteArray& data) { out += data; });
    QObject::connect(&pty, &Pty::exited, &pty, [this](int code) {
      ++exitCount;
      exitCode = code;
      outAtExit = out;
    });
  }
  Result start(const QString& program, const QStringList& args, int cols = 80, int rows = 24) {
    return pty.start({.program = program, .args = args, .cols = cols, .rows = rows});
  }
  bool waitForOutput(const QByteArray& text) {
    return waitUntil([&] { return out.contains(text); }, kWait);
  }
  bool waitUntilSome() {
    return waitUntil([&] { return !out.isEmpty(); }, kWait);
  }
  bool waitForExit() {
    return waitUntil([&] { return exitCount > 0; }, kWait);
  }

  Pty pty;
  QByteArray out;
  QByteArray outAtExit;
  int exitCount = 0;
  std::optional<int> exitCode;
};

// Every exit test runs with both ways of noticing an exit.
class PtyExitTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Pty::forceSigchldWatchForTest(GetParam()); }
  void TearDown() override { Pty::forceSigchldWatchForTest(false); }
};

INSTANTIATE_TEST_SUITE_P(Watch, PtyExitTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "sigchld" : "pidfd"; });

TEST_P(PtyExitTest, AllOutputArrivesBeforeTheExitCode) {
  Session s;
  // More than the terminal buffers hold, written right before the exit.
  const Result r = s.start("sh", {"-c", "head -c 300000 /dev/zero | tr '\\0' x; printf END; exit 3"});
  ASSERT_TRUE(r.success) << r.toString().toStdString();
  EXPECT_GT(s.pty.pid(), 0);
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.exitCode, 3);
  EXPECT_EQ(s.pty.exitCode(), 3);
  EXPECT_EQ(s.pty.exitSignal(), 0);
  EXPECT_EQ(s.outAtExit.count('x'), 300000);
  EXPECT_TRUE(s.outAtExit.endsWith("END"));
  EXPECT_FALSE(s.pty.isRunning());
  EXPECT_FALSE(s.pty.kill(SIGTERM));  // an ended program's pid is never signalled
  EXPECT_EQ(s.exitCount, 1);
}

// A flood reaches the receiver whole and in order, in pieces of bounded size, with the event
// loop getting turns in between (keys and painting are not starved); a receiver that stops
// taking output makes the program wait instead of the memory growing.
TEST(PtyTest, FloodArrivesInOrderInBoundedPiecesWhileTheLoopRuns) {
  Session s;
  qsizetype largest = 0;
  int pieces = 0;
  QObject::connect(&s.pty, &Pty::outputReceived, &s.pty, [&](const QByteArray& data) {
    largest = std::max(largest, data.size());
    ++pieces;
  });
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(0);
  ASSERT_TRUE(s.start("sh", {"-c", "stty -onlcr; seq 1 1500000; printf END"}).success);
  ASSERT_TRUE(s.waitForExit());
  ticker.stop();
  QByteArray expected;
  for (int i = 1; i <= 1500000; ++i) expected += QByteArray::number(i) + '\n';
  expected += "END";
  EXPECT_EQ(s.outAtExit.size(), expected.size());
  EXPECT_TRUE(s.outAtExit == expected);
  EXPECT_LE(largest, 64 * 1024);
  EXPECT_GT(ticks, pieces / 4) << "the loop hardly ran between pieces of output";
}

TEST(PtyTest, ReceiverThatStopsTakingOutputMakesTheProgramWait) {
  Session s;
  // Blocks the receiving thread for a while: the program must not get far meanwhile.
  ASSERT_TRUE(s.start("sh", {"-c", "head -c 500000000 /dev/zero; printf DONE"}).success);
  ASSERT_TRUE(s.waitUntilSome());
  QThread::msleep(1500);
  EXPECT_TRUE(s.pty.isRunning()) << "500 MB went through without anyone taking them";
  s.pty.close();
  EXPECT_TRUE(s.waitForExit());
}

TEST_P(PtyExitTest, KillBySignalAndHangUpOnClose) {
  Session killed;
  ASSERT_TRUE(killed.start("sleep", {"100"}).success);
  EXPECT_TRUE(killed.pty.isRunning());
  EXPECT_TRUE(killed.pty.kill(SIGTERM));
  ASSERT_TRUE(killed.waitForExit());
  EXPECT_EQ(killed.pty.exitSignal(), SIGTERM);
  EXPECT_EQ(killed.exitCode, 128 + SIGTERM);

  Session closed;
  ASSERT_TRUE(closed.start("sleep", {"100"}).success);
  closed.pty.close();
  closed.pty.close();
  EXPECT_FALSE(closed.pty.isOpen());
  ASSERT_TRUE(closed.waitForExit());
  EXPECT_EQ(closed.pty.exitSignal(), SIGHUP);
}

TEST_P(PtyExitTest, DestroyedWhileRunningLeavesNoProcessOrZombie) {
  auto pty = std::make_unique<Pty>();
  ASSERT_TRUE(pty->start({.program = "sleep", .args = {"100"}}).success);
  const pid_t pid = pty->pid();
  pty.reset();
  // A zombie still answers kill(pid, 0); only a reaped process is gone.
  EXPECT_TRUE(waitUntil([&] { return !AppProcess::isProcessAlive(pid); }, kWait));
}

TEST_P(PtyExitTest, CoexistsWithQProcess) {
  Session s;
  ASSERT_TRUE(s.start("sh", {"-c", "read line; exit 5"}).success);
  // QProcess reaps its own child; neither side may take the other's exit status.
  const Result other = test::await(AppProcess::run({AppArg::option("-c"), AppArg::flagValue("exit 4")}, "sh", 20s,
                                                   {0, 4}));
  EXPECT_EQ(other.get("exit_code"), Json(4));
  EXPECT_EQ(s.exitCount, 0);
  s.pty.write("go\n");
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.exitCode, 5);
}

TEST(PtyTest, ProgramGetsItsArgumentsEnvironmentAndDirectory) {
  QTemporaryDir dir;
  QProcessEnvironment env;
  env.insert("PATH", "/usr/bin:/bin");
  env.insert("PYLON_PTY_TEST", "a b");
  Session s;
  ASSERT_TRUE(s.pty
                  .start({.program = "sh",
                          .args = {"-c", "printf '[%s|%s|%s|%s]' \"$0\" \"$PYLON_PTY_TEST\" \"$HOME\" \"$(pwd)\"", "zero"},
                          .workingDirectory = dir.path(),
                          .environment = env})
                  .success);
  ASSERT_TRUE(s.waitForExit());
  // Exactly the given environment: HOME was not passed on.
  EXPECT_TRUE(s.out.contains("[zero|a b||" + QDir(dir.path()).canonicalPath().toUtf8() + "]")) << s.out.data();
}

TEST(PtyTest, ProgramSeesOnlyTheStandardDescriptors) {
  Pty other;  // its master must not leak into the next program
  ASSERT_TRUE(other.start({.program = "sleep", .args = {"100"}}).success);
  Session s;
  ASSERT_TRUE(s.start("ls", {"/proc/self/fd"}).success);
  ASSERT_TRUE(s.waitForExit());
  // 0-2 are the terminal; 3 is the directory ls is reading.
  EXPECT_EQ(s.out.simplified(), "0 1 2 3");
}

TEST(PtyTest, WritesReachTheProgram) {
  Session s;
  ASSERT_TRUE(s.start("bash", {"--norc", "--noprofile", "-i"}).success);
  s.pty.write("echo sum=$((6*7))\n");
  EXPECT_TRUE(s.waitForOutput("sum=42"));
  s.pty.write("exit 0\n");
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.exitCode, 0);
}

TEST(PtyTest, LargeWriteIsQueuedWhileTheProgramDoesNotRead) {
  Session s;
  ASSERT_TRUE(s.start("sh", {"-c", "stty -echo; echo ready; exec wc -l"}).success);
  ASSERT_TRUE(s.waitForOutput("ready"));
  ASSERT_TRUE(s.pty.kill(SIGSTOP));  // not reading at all now

  const int lines = 20000;
  QByteArray data;
  for (int i = 0; i < lines; ++i) data += QByteArray(63, 'a' + char(i % 26)) + '\n';
  data += '\x04';  // end of input at the start of a line
  s.pty.write(data);
  // The call came back although the program took (almost) nothing: the rest waits in the queue.
  EXPECT_GT(s.pty.bytesToWrite(), data.size() / 2);

  ASSERT_TRUE(s.pty.kill(SIGCONT));
  ASSERT_TRUE(s.waitForExit());
  EXPECT_EQ(s.pty.bytesToWrite(), 0);
  EXPECT_EQ(s.out.mid(s.out.indexOf("ready") + 5).trimmed(), QByteArray::number(lines));
}

TEST(PtyTest, SizeAtStartAndAfterResize) {
  Session s;
  ASSERT_TRUE(s.start("sh", {}, 120, 30).success);
  s.pty.write("stty size\n");
  EXPECT_TRUE(s.waitForOutput("30 120"));
  s.pty.resize(100, 40);
  EXPECT_EQ(s.pty.cols(), 100);
  EXPECT_EQ(s.pty.rows(), 40);
  s.pty.write("stty size\n");
  EXPECT_TRUE(s.waitForOutput("40 100"));
  s.pty.write("exit\n");
  EXPECT_TRUE(s.waitForExit());
}

TEST(PtyTest, StartFailuresAreReported) {
  QTemporaryDir dir;
  QProcessEnvironment noPath;
  noPath.insert("PATH", dir.path());
  struct Case {
    const char* name;
    Pty::Options options;
    const char* cause;
  };
  const Case cases[] = {
      {"missing program", {.program = "pylon-no-such-program"}, "cannot run pylon-no-such-program: "},
      {"not on the given PATH", {.program = "sh", .environment = noPath}, "cannot run sh: "},
      // Found, but exec fails in the child: the report comes through the close-on-exec pipe.
      {"not executable", {.program = "/etc/passwd"}, "cannot run /etc/passwd: Permission denied"},
      {"bad directory", {.program = "sh", .workingDirectory = "/nonexistent/dir"},
       "cannot change to directory /nonexistent/dir: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    const Result r = s.pty.start(c.options);
    EXPECT_EQ(r.code, "app.pty.start_failed");
    EXPECT_TRUE(r.getText("cause").startsWith(c.cause)) << r.getText("cause").toStdString();
    EXPECT_EQ(s.pty.pid(), 0);
    EXPECT_FALSE(s.pty.isOpen());
    EXPECT_FALSE(s.pty.isRunning());
    s.pty.write("ignored\n");
    EXPECT_EQ(s.pty.bytesToWrite(), 0);
  }
}

}  // namespace
}  // namespace pylon
