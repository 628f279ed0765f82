// Runs the built program the way a user does and checks what they see.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include "support/test_support.h"

using namespace pylon;
using test::runPylon;
using namespace std::chrono_literals;

namespace {
QStringList lines(const QString& text) {
  QStringList l = text.split('\n');
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}
}  // namespace

TEST(CliE2E, HelpIsTheUsageTextLineByLine) {
  test::TempHome home;
  const auto r = runPylon({"--help", "--version"}, home);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  const QStringList l = lines(r.out);
  ASSERT_EQ(l.size(), 31) << r.out.toStdString();
  EXPECT_TRUE(l[0].startsWith(QString::fromUtf8("pylon 0.0.1 \u2014 http")));
  EXPECT_EQ(l[1], "");
  EXPECT_EQ(l[2], "Usage: pylon [options]");
  EXPECT_EQ(l[5], "  --work-dir DIR       Working directory for the first terminal");
  EXPECT_EQ(l[10], "  --app-http-allow-self-signed  Trust self-signed HTTPS certs (this run)");
  EXPECT_EQ(l[14], "                       (exit 0 = up to date, 10 = update available, 1 = failed)");
  EXPECT_EQ(l[20], "  -v, --ver, --version Print version and exit");
  EXPECT_EQ(l[23], QString::fromUtf8("Config (headless \u2014 runs and exits, no window):"));
  EXPECT_EQ(l[25], "                                  generates ./pylon-config-<timestamp>.json");
  EXPECT_EQ(l[26], "  config --import --file FILE      Load config from FILE and save it");
  EXPECT_EQ(l[30], "  `exec cmd` makes the command become the terminal (e.g. exec claude --resume).");
  EXPECT_EQ(runPylon({"-h"}, home).out, r.out);
}

TEST(CliE2E, VersionPlainAndJson) {
  test::TempHome home;
  const auto plain = runPylon({"-v", "--check-updates"}, home);
  EXPECT_EQ(plain.exitCode, 0);
  const QStringList l = lines(plain.out);
  ASSERT_EQ(l.size(), 2);
  EXPECT_EQ(l[0], "pylon 0.0.1");
  EXPECT_TRUE(l[1].startsWith("http"));

  const auto json = runPylon({"--version", "--json"}, home);
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_EQ(json.out, QStringLiteral("{\"status\":true,\"code\":\"app.version.ok\",\"msg\":\"pylon 0.0.1\","
                                     "\"data\":{\"name\":\"pylon\",\"version\":\"0.0.1\",\"product_url\":\"%1\"}}\n")
                          .arg(l[1]));
}

TEST(CliE2E, UnparsableCommandLineWarnsAndStartsTheWindowWhichEndsCleanlyOnSigterm) {
  test::TempHome home;
  QProcess proc;
  proc.setProcessEnvironment(home.environment());
  proc.setWorkingDirectory(home.path());
  proc.start(test::pylonBinary(), {"--help", "--no-such-option"});
  ASSERT_TRUE(proc.waitForStarted());
  // The window starts (offscreen here) and writes its workspace once the first shell is up.
  const QString configFile = home.file(".pylon/app/config/app.json");
  ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(configFile) || proc.state() == QProcess::NotRunning; }, 30s));
  proc.terminate();  // SIGTERM: pending settings are saved, sessions end, exit code 0
  ASSERT_TRUE(test::waitUntil([&] { return proc.state() == QProcess::NotRunning; }, 30s));
  EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(proc.exitCode(), 0);
  const QString out = QString::fromUtf8(proc.readAllStandardOutput());
  const QString err = QString::fromUtf8(proc.readAllStandardError());
  EXPECT_EQ(out, "");  // no usage text: the whole command line was ignored
  EXPECT_TRUE(err.startsWith("pylon: ignoring unrecognized arguments (")) << err.toStdString();
  EXPECT_TRUE(test::readTextFile(configFile).contains("\"device_id\""));
}

TEST(CliE2E, HeadlessErrorsAreOneLineWithExitCodeOne) {
  test::TempHome home;
  const auto both = runPylon({"config", "--export", "--import"}, home);
  EXPECT_EQ(both.exitCode, 1);
  EXPECT_EQ(both.err, "pylon: use --export OR --import, not both\n");
  EXPECT_EQ(both.out, "");
  EXPECT_FALSE(QFileInfo::exists(home.file(".pylon")));  // nothing touched

  const auto apply = runPylon({"--apply-update"}, home);
  EXPECT_EQ(apply.exitCode, 1);
  EXPECT_EQ(apply.err, "pylon: --apply-update needs --target-dir\n");
}

// The init file is the window's: --version and --help never open it, so an endless file such
// as /dev/zero cannot hold them up.
TEST(CliE2E, InitFileIsNotReadOutsideTheWindow) {
  test::TempHome home;
  for (const QString& mode : {"--version", "--help"}) {
    const auto r = runPylon({"--init-file", "/dev/zero", mode}, home, {.timeout = 10s});
    ASSERT_TRUE(r.finished) << mode.toStdString();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.startsWith("pylon 0.0.1")) << r.out.toStdString();
  }
}

// The HTTP requests live in a module beside the app library, opened on the first request. An
// installation that lost it still starts and answers; the check reports a failure, not a crash.
TEST(CliE2E, AnInstallationWithoutTheNetworkModuleFailsTheCheckCleanly) {
  test::TempHome home;
  const QString dir = home.file("install");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString built = QFileInfo(QStringLiteral(PYLON_BINARY)).absolutePath();
  for (const QString name : {"pylon", "libpylon_app.so"}) ASSERT_TRUE(QFile::copy(built + '/' + name, dir + '/' + name));
  ASSERT_TRUE(QFile::exists(built + "/libpylon_http.so")) << "the build puts the module next to the program";

  EXPECT_EQ(runPylon({"--version"}, home, {.program = dir + "/pylon"}).exitCode, 0);
  const auto r = runPylon({"--check-updates", "--json"}, home,
                          {.env = {{"PYLON_APP_UPDATE_MANIFEST_URL", "http://127.0.0.1:1"}}, .program = dir + "/pylon"});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8());
  EXPECT_EQ(doc["status"].toBool(true), false) << r.out.toStdString();
  EXPECT_EQ(doc["msg"].toString(), "update check failed");
}

TEST(CliE2E, CheckUpdatesJsonStatusIsABoolean) {
  test::TempHome home;
  // Nothing answers on port 1: the check fails the same way on every machine.
  const auto r = runPylon({"--check-updates", "--json", "--channel", "beta"}, home,
                          {.env = {{"PYLON_APP_UPDATE_MANIFEST_URL", "http://127.0.0.1:1"}}});
  const QStringList l = lines(r.out);
  ASSERT_EQ(l.size(), 1) << r.out.toStdString();
  const QJsonDocument doc = QJsonDocument::fromJson(l[0].toUtf8());
  ASSERT_TRUE(doc.isObject());
  EXPECT_TRUE(doc["status"].isBool());
  EXPECT_TRUE(l[0].startsWith("{\"status\":"));
  EXPECT_EQ(doc["data"]["channel"].toString(), "beta");
  EXPECT_EQ(doc["data"]["current"].toString(), "0.0.1");
  if (!doc["status"].toBool()) {
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(doc["msg"].toString(), "update check failed");
    EXPECT_EQ(r.err, "");  // the JSON line takes the place of the error line
  }
}
