/*
 * Checks how the login item quotes a program path for a desktop entry's Exec key, and how it
 * writes, replaces and removes the autostart entry. Each fixture test points XDG_CONFIG_HOME at a
 * fresh temporary directory before it runs and unsets it afterwards, so LoginItem::apply writes
 * under that directory and entryFile names where the entry must appear.
 */
#include "platform/login_item.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace pylon {
namespace {

TEST(LoginItemTest, ExecArgumentsAreQuotedAsDesktopEntriesRequire) {
  struct Case {
    QString argument, quoted;
  };
  // A plain path passes unchanged; a space, a quote, a dollar sign, a backslash or an apostrophe
  // forces double quotes; a percent sign is doubled without quoting; an empty argument still
  // yields a pair of quotes so the field is not lost.
  const Case cases[] = {
      {"/usr/lib/pylon/pylon", "/usr/lib/pylon/pylon"},
      {"/opt/my apps/pylon", "\"/opt/my apps/pylon\""},
      {"/home/u/50%/pylon", "/home/u/50%%/pylon"},
      // Inside quotes ", `, $ and \ take a backslash, and every backslash is then doubled
      // again as a string value: a literal backslash becomes four.
      {"/tmp/a\"b/pylon", "\"/tmp/a\\\\\"b/pylon\""},
      {"/tmp/$HOME/pylon", "\"/tmp/\\\\$HOME/pylon\""},
      {"/tmp/back\\slash", "\"/tmp/back\\\\\\\\slash\""},
      {"/tmp/it's", "\"/tmp/it's\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(LoginItem::quoteExecArgument(c.argument), c.quoted) << c.argument.toStdString();
}

class LoginItemFiles : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("XDG_CONFIG_HOME", config.path().toUtf8()); }
  void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
  QString entryFile() const { return config.filePath("autostart/pylon.desktop"); }
  QTemporaryDir config;
};

TEST_F(LoginItemFiles, TheAutostartEntryComesAndGoesWithTheSwitchAndValidates) {
  const QString program = "/opt/my apps/pylon";
  ASSERT_TRUE(LoginItem::apply(true, program).success);
  const QString text = test::readTextFile(entryFile());
  EXPECT_TRUE(text.contains("Exec=\"/opt/my apps/pylon\"\n")) << text.toStdString();
  // The validator runs only when it is on PATH; without it just the Exec line is checked. Empty
  // output is required as well as exit code 0, so warnings fail the test too.
  if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
    QProcess validate;
    validate.start("desktop-file-validate", {entryFile()});
    ASSERT_TRUE(validate.waitForFinished(20000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    EXPECT_EQ(validate.readAllStandardOutput(), "");
  }

  // Applying again replaces it; turning off removes it, twice in a row too.
  EXPECT_TRUE(LoginItem::apply(true, "/usr/lib/pylon/pylon").success);
  EXPECT_TRUE(test::readTextFile(entryFile()).contains("Exec=/usr/lib/pylon/pylon\n"));
  EXPECT_TRUE(LoginItem::apply(false, program).success);
  EXPECT_FALSE(QFile::exists(entryFile()));
  // A second switch-off finds no file to remove and must still report success.
  EXPECT_TRUE(LoginItem::apply(false, program).success);
}

TEST_F(LoginItemFiles, AnUnwritableAutostartDirectoryIsAFailureWithItsReason) {
  // Permission bits do not stop root, so a plain file sits where the autostart directory belongs
  // and creating the entry under it fails instead.
  if (geteuid() == 0) {
    // root writes anywhere: a file where the directory belongs stands in for the lack of rights.
    test::writeTextFile(config.filePath("autostart"), "not a directory");
  } else {
    QDir(config.path()).mkdir("autostart");
    // Read and search rights without write, so the entry file cannot be created inside the
    // directory.
    QFile::setPermissions(config.filePath("autostart"), QFile::ReadOwner | QFile::ExeOwner);
  }
  const Result r = LoginItem::apply(true, "/usr/lib/pylon/pylon");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.code, "app.startup.startup_failed");
  EXPECT_FALSE(r.getText("cause").isEmpty());
  // Write rights come back so the temporary directory can delete its contents when the fixture
  // ends.
  QFile::setPermissions(config.filePath("autostart"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
}  // namespace pylon
