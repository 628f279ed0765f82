/*
 * Checks three parts of update support. The first is SemVer parsing and ordering. The second is
 * AppBinaryUtil, which maps an executable path to its install directory and finds the executable
 * again for each operating system. The third is InstallSource::detect, which decides how the
 * running copy was installed from environment variables, the install directory and a dpkg info
 * directory. The install-source test sets and unsets process environment variables for each case,
 * so every case starts with the five variables it uses cleared.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "models/install_source.h"
#include "support/test_support.h"
#include "util/app_binary_util.h"
#include "util/app_env.h"
#include "util/sem_ver.h"

using namespace pylon;

// Each pair must compare negative one way and positive the other, which also checks that compare
// is antisymmetric. The rows cover numeric rather than text order of parts (2 < 10), a prerelease
// ranking below its release, and build metadata that here still orders versions, so 1.0.0 sorts
// before 1.0.0+build.1.
TEST(SemVerTest, PrecedenceTable) {
  // Each row: a < b.
  const std::vector<std::pair<const char*, const char*>> ordered = {
      {"0.0.1", "0.0.2"},
      {"0.0.2", "0.0.10"},
      {"0.0.9", "0.0.10"},
      {"0.9.9", "1.0.0"},
      {"0.0.2-beta.1", "0.0.2"},
      {"0.0.2-beta.2", "0.0.2-beta.11"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0", "1.0.0+build.1"},
      {"1.0.0+build.1", "1.0.0+build.2"},
      {"v1.0.0", "1.0.1"},
  };
  for (const auto& [a, b] : ordered) {
    const auto va = SemVer::tryParse(a), vb = SemVer::tryParse(b);
    ASSERT_TRUE(va && vb) << a << " " << b;
    EXPECT_LT(SemVer::compare(*va, *vb), 0) << a << " < " << b;
    EXPECT_GT(SemVer::compare(*vb, *va), 0) << b << " > " << a;
  }
  // Surrounding spaces and a lowercase leading v are accepted and do not change the value, unlike
  // the uppercase V listed as invalid below.
  EXPECT_EQ(SemVer::compare(*SemVer::tryParse(" v2.0.0 "), *SemVer::tryParse("2.0.0")), 0);
}

TEST(SemVerTest, InvalidTexts) {
  // Rejects missing parts, empty prerelease or build tails, spaces inside identifiers, a doubled
  // or uppercase prefix, trailing junk and a major number too large to hold.
  for (const char* bad : {"", "1.0", "1", "V1.0.0", "vv1.0.0", "1.0.0-", "1.0.0+", "1.0.0-be ta", "01.0.0x", "a.b.c",
                          "99999999999999999999.0.0"}) {
    EXPECT_FALSE(SemVer::tryParse(bad)) << bad;
  }
}

TEST(AppBinaryUtilTest, InstallDirAndProgramLookupPerSystem) {
  // On macOS the install directory is the .app bundle three levels above the binary; on the other
  // systems it is the binary's own directory.
  EXPECT_EQ(AppBinaryUtil::installDirFor("/Applications/Pylon.app/Contents/MacOS/pylon", "macos"),
            "/Applications/Pylon.app");
  EXPECT_EQ(AppBinaryUtil::installDirFor("/opt/pylon/pylon", "linux"), "/opt/pylon");
  EXPECT_EQ(AppBinaryUtil::installDirFor("C:/Program Files/pylon/pylon.exe", "windows"), "C:/Program Files/pylon");
  EXPECT_EQ(AppBinaryUtil::executableName("windows"), "pylon.exe");
  EXPECT_EQ(AppBinaryUtil::executableName("linux"), "pylon");

  QTemporaryDir dir;
  const QString bundle = dir.filePath("Pylon.app/Contents/MacOS/pylon");
  test::writeTextFile(bundle, "x");
  test::writeTextFile(dir.filePath("other/pylon.txt"), "x");
  // The macos lookup finds the binary inside the bundle layout. The windows lookup wants
  // pylon.exe, so a tree holding only the bundle and pylon.txt yields empty text, as does a
  // missing directory.
  EXPECT_EQ(AppBinaryUtil::findExecutableFile(dir.path(), "macos"), bundle);
  EXPECT_EQ(AppBinaryUtil::findExecutableFile(dir.path(), "windows"), "");
  EXPECT_EQ(AppBinaryUtil::findExecutableFile(dir.filePath("absent"), "linux"), "");

  // A link named like the program is not the program.
  QTemporaryDir links;
  QFile::link(bundle, links.filePath("pylon"));
  EXPECT_EQ(AppBinaryUtil::findExecutableFile(links.path(), "linux"), "");
}

TEST(InstallSourceTest, DetectsManagersAndSharedLocations) {
  QTemporaryDir install;
  // The marker file makes this directory count as a dedicated install. With no package-manager
  // variable set, detect therefore reports standalone here, but shared for the plain directory.
  test::writeTextFile(install.filePath(AppBinaryUtil::kInstallMarker), "{}");
  QTemporaryDir plain;
  // A copy from the Debian package: dpkg lists its program (and no marker is there).
  QTemporaryDir dpkgInfo;
  const QString debDir = QStringLiteral("/usr/lib/pylon");
  test::writeTextFile(dpkgInfo.filePath("pylon.list"), "/.\n/usr\n/usr/lib/pylon\n/usr/lib/pylon/pylon\n/usr/bin/pylon\n");
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    QString dir;
    QString kind, packageId, command;
    QString dpkgInfoDir = {};  // where dpkg lists packages; default: nothing installed
  };
  // The snap package id prefers SNAP_INSTANCE_NAME, then SNAP_NAME, then pylon. SNAP holding the
  // text null does not count as snap. A directory that dpkg lists counts as deb with or without a
  // trailing slash, while /opt/pylon, absent from the list, stays shared.
  const std::vector<Case> cases = {
      {{{"SNAP", "/snap/pylon/1"}}, install.path(), "snap", "pylon", "sudo snap refresh pylon"},
      {{{"SNAP", "/snap/x"}, {"SNAP_NAME", "pylon-term"}}, install.path(), "snap", "pylon-term", "sudo snap refresh pylon-term"},
      {{{"SNAP", "1"}, {"SNAP_INSTANCE_NAME", "pylon_2"}, {"SNAP_NAME", "pylon-term"}}, install.path(), "snap", "pylon_2",
       "sudo snap refresh pylon_2"},
      {{{"FLATPAK_ID", "dev.pylon.Pylon"}}, install.path(), "flatpak", "dev.pylon.Pylon", "flatpak update dev.pylon.Pylon"},
      {{{"APPIMAGE", "/home/u/pylon.AppImage"}}, install.path(), "appimage", "", ""},
      {{{"SNAP", "null"}}, install.path(), "standalone", "", ""},
      {{}, plain.path(), "shared", "", ""},
      {{}, "/usr/bin", "shared", "", ""},
      {{}, debDir, "deb", "pylon", "sudo apt-get install --only-upgrade pylon", dpkgInfo.path()},
      {{}, debDir + "/", "deb", "pylon", "sudo apt-get install --only-upgrade pylon", dpkgInfo.path()},
      {{}, "/opt/pylon", "shared", "", "", dpkgInfo.path()},
  };
  // Clears variables the test runner may already carry, so that only each case's own env entries
  // apply.
  for (const char* name : {"SNAP", "SNAP_NAME", "SNAP_INSTANCE_NAME", "FLATPAK_ID", "APPIMAGE"}) qunsetenv(name);
  for (const auto& c : cases) {
    for (const auto& [name, value] : c.env) qputenv(name, value);
    // An empty dpkgInfoDir falls back to the plain directory, which holds no .list files, so
    // nothing counts as installed by dpkg.
    const InstallSource s = InstallSource::detect(c.dir, c.dpkgInfoDir.isEmpty() ? plain.path() : c.dpkgInfoDir);
    EXPECT_EQ(s.kind, c.kind) << c.dir.toStdString();
    EXPECT_EQ(s.packageId, c.packageId);
    EXPECT_EQ(s.updateCommand(), c.command);
    // Unsets this case's variables so the next case does not inherit them.
    for (const auto& [name, value] : c.env) qunsetenv(name);
  }
}
