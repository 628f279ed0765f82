/*
 * Exercises AppProcess, which runs an external program from a list of typed AppArg values and
 * reports the outcome as a Result. The Result's code and data carry the exit code, the captured
 * output and the program name. The argument kinds decide both checking and logging: positional
 * values are screened before anything starts, and secret values are masked in logged text while
 * toArgv still passes them through. Other tests cover timeouts that kill the program and what it
 * started, detached starts, signal and liveness probes, Windows system tool paths, and AppEnv's
 * override layer over the real environment.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>

#include "support/log_capture.h"
#include "support/test_support.h"
#include "util/app_env.h"
#include "util/app_process.h"

using namespace pylon;
using namespace std::chrono_literals;

using test::LogCapture;

namespace {

// Builds sh -c SCRIPT. The script is passed as an option's value, so it may begin with any
// character without being refused as a positional value.
std::vector<AppArg> shellScript(const QString& script) {
  return {AppArg::option("-c"), AppArg::flagValue(script)};
}

}  // namespace

TEST(AppProcessTest, ExitCodesAgainstTheAllowedList) {
  // The fourth argument lists the exit codes counted as success, so exit 1 yields success with
  // code app.process.ok; without that list, the next run's exit 3 is a failure.
  const Result ok = test::await(AppProcess::run(shellScript("echo out; echo err >&2; exit 1"), "sh", 10s, {0, 1}));
  ASSERT_TRUE(ok.success);
  EXPECT_EQ(ok.code, "app.process.ok");
  EXPECT_EQ(ok.get("exit_code"), Json(1));
  EXPECT_EQ(ok.getText("stdout"), "out\n");
  EXPECT_EQ(ok.getText("stderr"), "err\n");

  LogCapture log;
  const Result failed = test::await(AppProcess::run(shellScript("echo partial; exit 3"), "sh"));
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.code, "app.process.failed");
  EXPECT_EQ(failed.get("exit_code"), Json(3));
  EXPECT_EQ(failed.getText("stdout"), "partial\n");
  EXPECT_EQ(failed.getText("program"), "sh");
  // The failure log line gives the exit code followed by the described command.
  EXPECT_TRUE(log.all().contains("failed (exit 3): sh -c")) << log.all().toStdString();
}

TEST(AppProcessTest, MissingProgramAndUndecodableOutput) {
  // A program path that cannot be started gives tool_missing with a non-empty message instead of
  // an exit code.
  const Result missing = test::await(AppProcess::run({}, "/nonexistent/pylon-no-such-tool"));
  EXPECT_EQ(missing.code, "app.process.tool_missing");
  EXPECT_FALSE(missing.getText("message").isEmpty());

  // Output that is not valid UTF-8 is decoded with a replacement character for each bad byte, as
  // the expected text shows for the two bytes before the space.
  const Result bytes = test::await(AppProcess::run(shellScript(R"(printf '\377\376 ok')"), "sh"));
  ASSERT_TRUE(bytes.success);
  EXPECT_EQ(bytes.getText("stdout"), QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD ok"));
}

TEST(AppProcessTest, TimeOutKillsTheProgram) {
  QTemporaryDir dir;
  const QString pidFile = dir.filePath("pid");
  LogCapture log;
  // The shell records its pid and becomes sleep, so the pid is the process that must die.
  const Result r = test::await(AppProcess::run(
      {AppArg::option("-c"), AppArg::flagValue("echo $$ > \"$0\"; exec sleep 30"), AppArg::value(pidFile),
       AppArg::secret("hunter2")},
      "sh", 1s));
  // With a 1s limit the run ends as timed_out. The pid read back from the file must no longer be
  // alive, and the log shows the secret argument only as ***.
  EXPECT_EQ(r.code, "app.process.timed_out");
  EXPECT_EQ(r.get("timeout_sec"), Json(1));
  QFile f(pidFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const qint64 pid = f.readAll().trimmed().toLongLong();
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(AppProcess::isProcessAlive(pid));
  EXPECT_TRUE(log.all().contains("timed out after 1s: sh -c")) << log.all().toStdString();
  EXPECT_TRUE(log.all().contains("***"));
  EXPECT_FALSE(log.all().contains("hunter2"));
}

// A zombie counts as ended: it runs nothing, whoever reaps it.
bool isRunning(qint64 pid) {
  // A missing /proc entry means the process is gone. The state letter comes after the command name
  // in parentheses and one space. It is read after the last ')' because the name itself may
  // contain parentheses.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

TEST(AppProcessTest, TimeOutEndsWhatTheProgramStartedToo) {
  QTemporaryDir dir;
  const QString pidFile = dir.filePath("child");
  const Result r = test::await(AppProcess::run(
      {AppArg::option("-c"), AppArg::flagValue("sleep 30 & echo $! > \"$0\"; wait"), AppArg::value(pidFile)}, "sh", 300ms));
  EXPECT_EQ(r.code, "app.process.timed_out");
  const qint64 child = test::readTextFile(pidFile).trimmed().toLongLong();
  ASSERT_GT(child, 0);
  EXPECT_TRUE(test::waitUntil([child] { return !isRunning(child); }, 5s)) << "the child still runs";
}

TEST(AppProcessTest, UnsafeValueRefusedBeforeAnythingStarts) {
  QTemporaryDir dir;
  const QString marker = dir.filePath("ran");
  LogCapture log;
  // If the program started, it would create the marker file.
  const Result r = test::await(AppProcess::run(
      {AppArg::option("-c"), AppArg::flagValue("touch \"$0\""), AppArg::value(marker), AppArg::value("-rf")}, "sh"));
  // The last value, -rf, begins with '-', so the run is refused before start and the marker file
  // is never created. The result names the argument and the reason.
  EXPECT_EQ(r.code, "app.process.unsafe_arg");
  EXPECT_EQ(r.getText("arg"), "-rf");
  EXPECT_EQ(r.getText("reason"), "a positional value may not begin with \"-\"");
  EXPECT_FALSE(QFile::exists(marker));
  EXPECT_TRUE(log.all().contains("refused unsafe argument for sh"));

  // The same text as an option or an option's value is the program's own choice and passes.
  EXPECT_TRUE(AppProcess::verifyArgs({AppArg::option("-rf"), AppArg::flagValue("-x")}).success);
  // startDetached applies the same positional-value check before starting anything.
  EXPECT_EQ(AppProcess::startDetached({AppArg::value("--evil")}, "true").code, "app.process.unsafe_arg");
}

TEST(AppProcessTest, SecretsNeverReachTheLog) {
  LogCapture log;
  const std::vector<AppArg> args = {AppArg::option("-c"), AppArg::flagValue("exit 2"), AppArg::value("sh"),
                                    AppArg::secret("s3cr3t pass")};
  // describe joins the program and arguments with spaces and shows each secret as ***, while
  // toArgv below still carries the real text to the program.
  EXPECT_EQ(AppProcess::describe(args, "sh"), "sh -c exit 2 sh ***");
  const Result r = test::await(AppProcess::run(args, "sh"));
  EXPECT_EQ(r.code, "app.process.failed");
  ASSERT_FALSE(log.lines.isEmpty());
  EXPECT_FALSE(log.all().contains("s3cr3t"));
  EXPECT_EQ(AppProcess::toArgv(args).last(), "s3cr3t pass");
}

TEST(AppProcessTest, DetachedChildIsNotOurs) {
  QTemporaryDir dir;
  const QString marker = dir.filePath("alive");
  // The child sleeps and then writes its parent's pid. Waiting up to 100 times 50ms gives the file
  // 5s to appear.
  const Result r = AppProcess::startDetached(
      {AppArg::option("-c"), AppArg::flagValue("sleep 0.2; echo $PPID > \"$0\""), AppArg::value(marker)}, "sh");
  ASSERT_TRUE(r.success);
  EXPECT_EQ(r.code, "app.process.started");
  for (int i = 0; i < 100 && !QFile::exists(marker); ++i) QThread::msleep(50);
  QFile f(marker);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Re-parented away from us: our exit cannot take it down with us.
  EXPECT_NE(f.readAll().trimmed().toLongLong(), qint64(getpid()));

  // A program that cannot be started yields start_failed from startDetached.
  EXPECT_EQ(AppProcess::startDetached({}, "/nonexistent/tool").code, "app.process.start_failed");
}

TEST(AppProcessTest, SignalsAndWindowsToolPaths) {
  // Zero and negative pids are refused, and signalPid reports false for them.
  EXPECT_FALSE(AppProcess::signalPid(0, 0));
  EXPECT_FALSE(AppProcess::signalPid(-5, 0));
  EXPECT_TRUE(AppProcess::isProcessAlive(getpid()));
  EXPECT_FALSE(AppProcess::isProcessAlive(4'000'000));

  AppEnv::clearOverridesForTest();
  // The C:\Windows fallback applies only when neither SystemRoot nor windir is set, so the check
  // runs only on hosts that set neither.
  if (qEnvironmentVariableIsEmpty("SystemRoot") && qEnvironmentVariableIsEmpty("windir")) {
    EXPECT_EQ(AppProcess::resolveWindowsProgram("tar"), R"(C:\Windows\System32\tar.exe)");
  }
  // An override of windir changes the base of the system tool path. A program not treated as a
  // Windows system tool, like git, comes back unchanged.
  AppEnv::setOverride("windir", R"(D:\Win)");
  EXPECT_EQ(AppProcess::resolveWindowsProgram("powershell"),
            R"(D:\Win\System32\WindowsPowerShell\v1.0\powershell.exe)");
  EXPECT_EQ(AppProcess::resolveWindowsProgram("git"), "git");
  AppEnv::clearOverridesForTest();
}

TEST(AppEnvTest, OverridesComeFirstAndEmptyIsIgnored) {
  // An empty value counts as unset, whether in the environment or as an override. get with a list
  // skips the empty PYLON_TEST_A for the next name, and an empty override leaves the environment
  // value visible. has still reports true for A, so it checks presence, not a non-empty value.
  AppEnv::clearOverridesForTest();
  qputenv("PYLON_TEST_A", "");
  qputenv("PYLON_TEST_B", "from-env");
  EXPECT_EQ(AppEnv::get(QStringList{"PYLON_TEST_A", "PYLON_TEST_B"}), "from-env");
  AppEnv::setOverride("PYLON_TEST_B", "");
  EXPECT_EQ(AppEnv::get("PYLON_TEST_B"), "from-env");
  AppEnv::setOverride("PYLON_TEST_B", "override");
  EXPECT_EQ(AppEnv::get("PYLON_TEST_B"), "override");
  EXPECT_EQ(AppEnv::readAll().value("PYLON_TEST_B"), "override");
  EXPECT_TRUE(AppEnv::has("PYLON_TEST_A"));
  EXPECT_FALSE(AppEnv::has("PYLON_TEST_NEVER_SET"));
  AppEnv::clearOverridesForTest();
}
