// The updater in the real window under Xvfb: an installation made from the 0.0.1 release
// archive starts, stages the newer release served from 127.0.0.1 in the background, and
// "Restart to update" from the Help menu installs it and relaunches the new window, which
// reports the update.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>

#include "support/http_test_server.h"
#include "support/test_support.h"
#include "support/virtual_display.h"
#include "util/archive_util.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

// Returns the SHA-256 digest in lowercase hex, or an empty string if the file cannot be opened.
QString sha256Of(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&f);
  return QString::fromLatin1(hash.result().toHex());
}

class UpdateWindowXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display is started only when xdotool is found, because the || short-circuits.
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || !display.start())
      GTEST_SKIP() << "needs Xvfb and xdotool (scripts/bootstrap.sh installs them)";
    ASSERT_TRUE(QFile::exists(PYLON_PACKAGE_ZIP) && QFile::exists(PYLON_NEXT_PACKAGE_ZIP))
        << "build the package targets";
    installDir = home.file("apps/pylon");
    const Result unpacked = ArchiveUtil::extractNow(PYLON_PACKAGE_ZIP, installDir);
    ASSERT_TRUE(unpacked.success) << unpacked.toString().toStdString();
    const QString next = QFileInfo(PYLON_NEXT_PACKAGE_ZIP).fileName();
    server.route(QByteArray("/dl/" PYLON_NEXT_VERSION "/") + next.toUtf8(),
                 {.contentType = "application/zip", .bodyFile = PYLON_NEXT_PACKAGE_ZIP});
    // The manifest lists only the next version, with the true digest of its archive, so the
    // background check has exactly one candidate.
    server.route("/api/releases",
                 {200, QStringLiteral(R"({"versions":{"%1":{"channel":"stable","files":{"%2":[
                                     {"file":"%3","arch":"%4","sha256":"%5"}]}}}})")
                           .arg(PYLON_NEXT_VERSION, PYLON_OS_KEY, next, PYLON_ARCH_KEY,
                                sha256Of(PYLON_NEXT_PACKAGE_ZIP))
                           .toUtf8()});
  }
  // The relaunched window is not a child QProcess, so it can only be stopped by its pid. The test
  // clears relaunchedPid once it ends that window itself.
  void TearDown() override {
    if (window.state() != QProcess::NotRunning) {
      window.kill();
      window.waitForFinished(5000);
    }
    if (!relaunchedPid.isEmpty()) ::kill(relaunchedPid.toInt(), SIGKILL);
  }
  // Points Qt at the virtual X display through xcb and sets the manifest URL that the window's
  // background check reads.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = home.environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display.name());
    env.insert("SHELL", "/bin/sh");
    env.insert("PYLON_APP_UPDATE_MANIFEST_URL", server.baseUrl());
    return env;
  }
  // Runs xdotool in the same environment, so DISPLAY names the virtual display. It waits up to 10
  // s and returns the trimmed standard output even if the wait timed out.
  QString xdo(const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  // Concatenates every *.log under the log directory, so lines from both the old window and the
  // relaunched one are found.
  QString log() const {
    QString text;
    QDirIterator logs(home.file(".pylon/logs"), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) text += test::readTextFile(logs.next());
    return text;
  }
  bool logShows(const QString& line, std::chrono::milliseconds timeout) const {
    return test::waitUntil([&] { return log().contains(line); }, timeout);
  }

  test::TempHome home;
  test::VirtualDisplay display;
  test::HttpTestServer server;
  QProcess window;
  QString installDir;
  QString relaunchedPid;
};

}  // namespace

TEST_F(UpdateWindowXvfbTest, TheWindowStagesInTheBackgroundAndRestartsIntoTheNewVersion) {
  window.setProcessEnvironment(environment());
  window.setWorkingDirectory(home.path());
  window.start(installDir + "/pylon", {"--work-dir", home.path()});
  ASSERT_TRUE(window.waitForStarted());
  QString id;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        // Takes the first visible window whose name starts with "pylon".
        id = xdo({"search", "--onlyvisible", "--name", "^pylon"}).section('\n', 0, 0);
        return !id.isEmpty();
      },
      20s));
  // Staged without a word from the user: downloaded, verified, unpacked and test-run.
  ASSERT_TRUE(logShows("Update v" PYLON_NEXT_VERSION " staged in the background", 60s))
      << log().toStdString();

  // Help is the last menu; its third entry is now "Restart to update".
  xdo({"windowfocus", "--sync", id});
  for (const char* key : {"alt", "Left", "Down", "Down", "Down", "Return"}) {
    xdo({"key", key});
    // The pause gives each menu time to open before the next key.
    QThread::msleep(200);
  }
  ASSERT_TRUE(logShows("Restart to update v" PYLON_NEXT_VERSION " chosen", 10s)) << log().toStdString();
  // The window leaves for the installer, which swaps the installation and relaunches it.
  ASSERT_TRUE(test::waitUntil([&] { return window.state() == QProcess::NotRunning; }, 30s));
  // The old window hands over to the installer and exits normally, so a nonzero code means it
  // failed.
  EXPECT_EQ(window.exitCode(), 0);
  ASSERT_TRUE(logShows("pylon " PYLON_NEXT_VERSION " starting", 60s)) << log().toStdString();
  // The pid is kept in the member so TearDown can kill the relaunched window if a later assertion
  // ends the test early.
  relaunchedPid =
      QRegularExpression("pylon " PYLON_NEXT_VERSION R"( starting \(pid (\d+)\))").match(log()).captured(1);
  EXPECT_TRUE(logShows("Updated to v" PYLON_NEXT_VERSION, 30s)) << log().toStdString();
  // The relaunched window reports the update exactly once across all logs.
  EXPECT_EQ(log().count("Updated to v" PYLON_NEXT_VERSION), 1);
  const auto version = test::runPylon({"--version"}, home, {.program = installDir + "/pylon"});
  EXPECT_EQ(version.out.section('\n', 0, 0), "pylon " PYLON_NEXT_VERSION);
  // The guard avoids kill(0, ...) when no pid was captured. Clearing the pid afterwards stops
  // TearDown from sending SIGKILL to a pid that may have been reused.
  if (!relaunchedPid.isEmpty()) {
    ::kill(relaunchedPid.toInt(), SIGTERM);
    test::waitUntil([&] { return ::kill(relaunchedPid.toInt(), 0) != 0; }, 30s);
    relaunchedPid.clear();
  }
}
