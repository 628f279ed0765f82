// The Debian package as a user's package manager sees it: built from the install rules,
// described with computed dependencies, unpacked into a scratch root where the program on the
// launcher path runs and the application entry and metadata validate.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/test_support.h"

using namespace pylon;

namespace {

struct ToolRun {
  int code = -1;
  QString out;
};

ToolRun run(const QString& program, const QStringList& args, const QString& dir = {}) {
  QProcess p;
  if (!dir.isEmpty()) p.setWorkingDirectory(dir);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(240000)) return {};
  return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

}  // namespace

TEST(DebPackageTest, BuildsInstallsIntoAScratchRootAndDescribesItself) {
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "fakeroot"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << "needs " << tool << " (scripts/bootstrap.sh)";
  QTemporaryDir out;
  const ToolRun built = run(PYLON_CPACK, {"-G", "DEB", "--config", PYLON_CPACK_CONFIG, "-B", out.path()});
  ASSERT_EQ(built.code, 0) << built.out.toStdString();
  const QStringList debs = QDir(out.path()).entryList({"pylon_*.deb"});
  ASSERT_EQ(debs.size(), 1) << built.out.toStdString();
  EXPECT_TRUE(debs.first().startsWith(QStringLiteral("pylon_%1_").arg(PYLON_VERSION))) << debs.first().toStdString();
  const QString deb = out.filePath(debs.first());

  const ToolRun info = run("dpkg-deb", {"--info", deb});
  ASSERT_EQ(info.code, 0) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains(" Package: pylon\n"));
  // Dependencies come from the binaries themselves, and from the libraries opened at run time.
  for (const char* library : {"libqt6widgets6", "libqt6network6", "libarchive13", "libssl3", "libutf8proc2", "libc6"})
    EXPECT_TRUE(info.out.contains(library)) << library << " missing in\n" << info.out.toStdString();

  const QString root = out.filePath("root");
  ASSERT_EQ(run("dpkg-deb", {"-x", deb, root}).code, 0);
  // The launcher path leads to the program, which finds its library next to itself.
  EXPECT_TRUE(QFileInfo(root + "/usr/bin/pylon").isSymLink());
  const ToolRun version = run(root + "/usr/bin/pylon", {"--version"});
  EXPECT_EQ(version.code, 0) << version.out.toStdString();
  EXPECT_TRUE(version.out.startsWith(QStringLiteral("pylon %1").arg(PYLON_VERSION))) << version.out.toStdString();
  // No installation marker: the self-updater never replaces the package manager's files.
  EXPECT_FALSE(QFileInfo::exists(root + "/usr/lib/pylon/pylon-install.json"));

  const QString entry = root + "/usr/share/applications/dev.pylon_term.pylon.desktop";
  const QString metainfo = root + "/usr/share/metainfo/dev.pylon_term.pylon.metainfo.xml";
  EXPECT_TRUE(QFileInfo::exists(root + "/usr/share/icons/hicolor/scalable/apps/dev.pylon_term.pylon.svg"));
  if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
    const ToolRun valid = run("desktop-file-validate", {entry});
    EXPECT_EQ(valid.code, 0) << valid.out.toStdString();
    EXPECT_EQ(valid.out, "") << valid.out.toStdString();
  }
  if (!QStandardPaths::findExecutable("appstreamcli").isEmpty()) {
    const ToolRun valid = run("appstreamcli", {"validate", "--no-net", metainfo});
    EXPECT_EQ(valid.code, 0) << valid.out.toStdString();
  }
}
