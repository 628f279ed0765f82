// The self-updater end to end: a real installation made from the release archive is updated
// to a real newer build served over HTTP on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>

#include "support/http_test_server.h"
#include "support/test_support.h"
#include "util/archive_util.h"

using namespace pylon;
using namespace std::chrono_literals;
using test::HttpTestServer;

namespace {

// Hashes the whole file and returns the SHA-256 digest as lowercase hex. If the file cannot be
// opened it returns an empty string, which matches no digest.
QString sha256Of(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&f);
  return QString::fromLatin1(hash.result().toHex());
}

// Returns bare names, not paths, of entries whose names start with the prefix. Hidden entries are
// included and "." and ".." are excluded. If the directory does not exist, the list is empty, so
// callers can test absence without checking for the directory first.
QStringList entriesWithPrefix(const QString& dir, const QString& prefix) {
  return QDir(dir).entryList({prefix + "*"}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

class UpdateE2E : public ::testing::Test {
 protected:
  // Both archives must exist before anything else runs. The download route is registered here, but
  // the manifest is not, because each test serves its own digest through serveManifest. The older
  // archive is then unpacked under the temporary home as the installation to update.
  void SetUp() override {
    ASSERT_TRUE(QFile::exists(PYLON_PACKAGE_ZIP)) << "build the package targets first";
    ASSERT_TRUE(QFile::exists(PYLON_NEXT_PACKAGE_ZIP));
    nextZipName = QFileInfo(PYLON_NEXT_PACKAGE_ZIP).fileName();
    // The path is /dl/<next version>/<archive name>, built from the same version and file name
    // that serveManifest writes into the manifest.
    server.route(QByteArray("/dl/" PYLON_NEXT_VERSION "/") + nextZipName.toUtf8(),
                 {.contentType = "application/zip", .bodyFile = PYLON_NEXT_PACKAGE_ZIP});
    // An installation made the way a user makes one: the release archive unpacked.
    installDir = home.file("apps/pylon");
    const Result unpacked = ArchiveUtil::extractNow(PYLON_PACKAGE_ZIP, installDir);
    ASSERT_TRUE(unpacked.success) << unpacked.toString().toStdString();
  }

  // The manifest lists the installed 0.0.1 and the next version for this OS key. The next version
  // has two files for the same arch, a .dmg and the zip, and only the zip entry carries the digest
  // under test. Tests pass the right digest, its uppercase form, or 64 'a's.
  void serveManifest(const QString& digest) {
    const QString manifest = QStringLiteral(R"({"versions":{
      "0.0.1":{"channel":"stable","files":{"%1":[{"file":"pylon-0.0.1.zip","arch":"%2","sha256":"x"}]}},
      "%3":{"channel":"stable","released_at":"2026-12-01","files":{"%1":[
        {"file":"pylon.dmg","arch":"%2","sha256":"x"},
        {"file":"%4","arch":"%2","sha256":"%5"}]}}}})")
                                 .arg(PYLON_OS_KEY, PYLON_ARCH_KEY, PYLON_NEXT_VERSION, nextZipName, digest);
    server.route("/api/releases", {200, manifest.toUtf8()});
  }

  // With no program given, test::runPylon uses its default binary, which has no installation
  // marker. Tests that must update the unpacked copy pass installDir + "/pylon".
  test::RunOutput run(const QStringList& args, const QString& program = {}) {
    return test::runPylon(args, home,
                          {.env = {{"PYLON_APP_UPDATE_MANIFEST_URL", server.baseUrl() + "//"}}, .program = program});
  }

  // Runs the installed binary with --version and keeps only the first output line, for example
  // "pylon 0.0.1".
  QString installedVersion() {
    const auto r = test::runPylon({"--version"}, home, {.program = installDir + "/pylon"});
    return r.out.section('\n', 0, 0);
  }

  test::TempHome home;
  HttpTestServer server;
  QString installDir;
  QString nextZipName;
};

}  // namespace

TEST_F(UpdateE2E, CheckFindsTheNewerBuild) {
  serveManifest(sha256Of(PYLON_NEXT_PACKAGE_ZIP));
  const auto json = run({"--check-updates", "--json"});
  // Exit code 10 means an update is available, for both JSON and plain output.
  EXPECT_EQ(json.exitCode, 10) << json.err.toStdString();
  const QJsonDocument doc = QJsonDocument::fromJson(json.out.toUtf8());
  EXPECT_EQ(doc["status"].toBool(), true);
  EXPECT_EQ(doc["code"].toString(), "app.updater.update_available");
  EXPECT_EQ(doc["msg"].toString(), "update available");
  EXPECT_EQ(doc["data"]["latest"].toString(), PYLON_NEXT_VERSION);

  const auto plain = run({"--check-updates"});
  EXPECT_EQ(plain.exitCode, 10);
  EXPECT_EQ(plain.out, QString::fromUtf8("pylon: update available \u2014 v" PYLON_NEXT_VERSION " (you have v0.0.1)\n"));
  // The successful check is remembered.
  EXPECT_TRUE(test::readTextFile(home.file(".pylon/app/config/app.json")).contains("\"last_checked\": \"20"));
}

TEST_F(UpdateE2E, UpdateDownloadsVerifiesInstallsAndRelaunches) {
  // Runs the unpacked binary, because only a release installation may be replaced.
  serveManifest(sha256Of(PYLON_NEXT_PACKAGE_ZIP).toUpper());  // digests compare in any case
  const auto r = run({"--update"}, installDir + "/pylon");
  ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  const QStringList lines = r.out.trimmed().split('\n');
  // Checked before lines[0] to lines[5] are read, so short output fails the test instead of
  // indexing past the list.
  ASSERT_GE(lines.size(), 6) << r.out.toStdString();
  EXPECT_EQ(lines[0], QString::fromUtf8("pylon: checking for updates \u2026"));
  EXPECT_EQ(lines[1], QString::fromUtf8("pylon: downloading v" PYLON_NEXT_VERSION " \u2026"));
  EXPECT_EQ(lines[2], QString::fromUtf8("pylon: verifying v" PYLON_NEXT_VERSION " \u2026"));
  EXPECT_EQ(lines[3], QString::fromUtf8("pylon: extracting v" PYLON_NEXT_VERSION " \u2026"));
  EXPECT_EQ(lines[4], QString::fromUtf8("pylon: verifying the staged build \u2026"));
  EXPECT_TRUE(lines[5].startsWith("pylon: v" PYLON_NEXT_VERSION " is ready in ")) << lines[5].toStdString();
  EXPECT_TRUE(test::readTextFile(home.file(".pylon/app/config/app.json"))
                  .contains("\"pending_version\": \"" PYLON_NEXT_VERSION "\""));

  // The installer, started detached, waits for that process to end, then swaps directories
  // and relaunches the new program, which logs its start.
  const QString parent = home.file("apps");
  // The swap is seen as exactly one backup directory named zzz_pylon.old.* beside the
  // installation.
  ASSERT_TRUE(test::waitUntil([&] { return entriesWithPrefix(parent, "zzz_pylon.old.").size() == 1; }, 60s));
  QString log;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        // The log is searched recursively, and the first pylon.log found is read on every poll.
        QDirIterator logs(home.file(".pylon/logs"), {"pylon.log"}, QDir::Files, QDirIterator::Subdirectories);
        log = logs.hasNext() ? test::readTextFile(logs.next()) : QString();
        return log.contains("pylon " PYLON_NEXT_VERSION " starting");
      },
      60s));
  // The relaunched program is a window; end it as the desktop would.
  const auto pid = QRegularExpression("pylon " PYLON_NEXT_VERSION R"( starting \(pid (\d+)\))").match(log).captured(1);
  // An empty capture would make toInt() return 0, and kill(0, SIGTERM) signals the whole process
  // group, so the pid is asserted first.
  ASSERT_FALSE(pid.isEmpty()) << log.toStdString();
  ::kill(pid.toInt(), SIGTERM);
  // Signal 0 only probes whether the process exists; a nonzero return means it has ended.
  EXPECT_TRUE(test::waitUntil([&] { return ::kill(pid.toInt(), 0) != 0; }, 30s));
  EXPECT_EQ(installedVersion(), "pylon " PYLON_NEXT_VERSION);
  EXPECT_TRUE(QFile::exists(installDir + "/pylon-install.json"));
  // The backup still runs the old build, so the swap moved the installation rather than
  // overwriting it.
  const QString backup = parent + "/" + entriesWithPrefix(parent, "zzz_pylon.old.").first();
  EXPECT_EQ(test::runPylon({"--version"}, home, {.program = backup + "/pylon"}).out.section('\n', 0, 0), "pylon 0.0.1");
}

TEST_F(UpdateE2E, TamperedDigestInstallsNothingAndLeavesNoArchive) {
  serveManifest(QString(64, 'a'));
  const auto r = run({"--update"}, installDir + "/pylon");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "pylon: update failed (app.file.checksum_mismatch)\n");
  // A failed checksum leaves no downloaded archive in the temporary directory.
  EXPECT_TRUE(entriesWithPrefix(home.file(".pylon/tmp"), "zzz_pylon_tmp_update_").isEmpty());
  EXPECT_EQ(installedVersion(), "pylon 0.0.1");
  // No backup or staging directory with the zzz_ prefix appears beside the installation.
  EXPECT_TRUE(entriesWithPrefix(home.file("apps"), "zzz_").isEmpty());
}

TEST_F(UpdateE2E, CopiesOutsideAReleaseInstallationAreNeverReplaced) {
  serveManifest(sha256Of(PYLON_NEXT_PACKAGE_ZIP));
  // The build tree (like /usr/bin) has no installation marker.
  const auto r = run({"--update"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.contains("was not installed from a release archive")) << r.out.toStdString();
  // No request at all reaches the server, not even for the manifest.
  EXPECT_EQ(server.requests().size(), 0);  // refused before any download

  // Nor does the installer move a directory without the marker.
  QDir().mkpath(home.file("shared/bin"));
  // The target directory exists but has no pylon-install.json marker, so the installer must refuse
  // it.
  const auto apply = run({"--apply-update", "--target-dir", home.file("shared/bin"), "--wait-pid", "0"},
                         installDir + "/pylon");
  EXPECT_EQ(apply.exitCode, 1);
  EXPECT_TRUE(apply.err.contains("(app.installer.not_an_install)")) << apply.err.toStdString();
  // The directory is still in place after the refusal.
  EXPECT_TRUE(QFileInfo(home.file("shared/bin")).isDir());
}

// The release program and its library look for libraries in their own directory only: a build
// directory in the search path would let whoever can write there run code as the user.
TEST_F(UpdateE2E, ReleaseFilesSearchOnlyTheirOwnDirectoryForLibraries) {
  for (const QString& file : {installDir + "/pylon", installDir + "/libpylon_app.so"}) {
    QProcess readelf;
    readelf.start("readelf", {"-d", file});
    // If readelf is missing, fails or takes over 10 s, the test is skipped rather than failed.
    if (!readelf.waitForFinished(10000) || readelf.exitCode() != 0) GTEST_SKIP() << "readelf is not available";
    QStringList paths;
    for (const QString& line : QString::fromUtf8(readelf.readAllStandardOutput()).split('\n')) {
      // A line such as "0x1d (RUNPATH) Library runpath: [$ORIGIN]" yields "[$ORIGIN]", the text
      // after the first colon.
      if (line.contains("(RUNPATH)") || line.contains("(RPATH)")) paths << line.section(':', 1).trimmed();
    }
    // Exactly one entry is allowed, so a second path, or both RPATH and RUNPATH present, fails.
    EXPECT_EQ(paths, QStringList({"[$ORIGIN]"})) << file.toStdString();
  }
}
