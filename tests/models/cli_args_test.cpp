/*
 * Tests how CliArgs::parse turns command-line words into options and how selectRunMode picks a
 * mode from them. It covers repeated and comma-split init commands and an init file that is read
 * only by a separate readInitFile call. It also covers ~ and $HOME expansion, empty words treated
 * as not given, aliases, grouped short flags and numeric fallbacks. An unparsable command line
 * gives all defaults, and seedEnvFromCli turns given options into environment overrides. The
 * fixture points HOME at a temporary directory through AppEnv overrides and clears them before and
 * after each test.
 */
#include <gtest/gtest.h>

#include "main.h"
#include "models/cli_args.h"
#include "support/test_support.h"
#include "util/app_env.h"

using namespace pylon;

namespace {
// Runs the parser with HOME pointing at a known place.
class CliArgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Overrides are cleared before HOME is set, so a value left by an earlier test cannot leak
    // into this one.
    AppEnv::clearOverridesForTest();
    AppEnv::setOverride("HOME", home.path());
  }
  void TearDown() override { AppEnv::clearOverridesForTest(); }
  test::TempHome home;
};
}  // namespace

TEST_F(CliArgsTest, InitCommandsInOrderWithCommasAndInitFile) {
  const QString script = test::writeTextFile(home.file("init.sh"), "echo one\necho two\n");
  // The padded " ~/init.sh " is trimmed and expanded to the temporary home, and "a,b" is split at
  // the comma, giving ls, pwd, a, b in the order given.
  CliArgs a = CliArgs::parse({"--init-cmd", "ls", "--init-file", " ~/init.sh ", "--init-cmd=pwd", "--init-cmd", "a,b"});
  EXPECT_EQ(a.initFile, script);
  EXPECT_EQ(a.initCommands, QStringList({"ls", "pwd", "a", "b"}));  // the file is read for the window only
  // readInitFile appends the whole file text as one more command after those from the command
  // line, with its newlines kept.
  a.readInitFile();
  EXPECT_EQ(a.initCommands, QStringList({"ls", "pwd", "a", "b", "echo one\necho two\n"}));
  // Commands are joined with a newline, and no commands give an empty text.
  EXPECT_EQ(CliArgs::parse({"--init-cmd", "ls", "--init-cmd", "pwd"}).joinedInitCommand(), "ls\npwd");
  EXPECT_EQ(CliArgs::parse({}).joinedInitCommand(), "");
}

// Only a regular file of at most 1 MiB is read: a device or a huge file is skipped whole.
TEST_F(CliArgsTest, UnreadableOrUnsuitableInitFileIsSkipped) {
  QFile big(home.file("big.sh"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // The file is one byte over kMaxInitFileBytes, while limit.sh below is exactly at the limit and
  // must still be read.
  big.write(QByteArray(CliArgs::kMaxInitFileBytes + 1, '#'));
  big.close();
  const QString limit = test::writeTextFile(home.file("limit.sh"), QString(CliArgs::kMaxInitFileBytes, '#'));
  struct Case {
    QString file;
    bool read;
  };
  // A missing path, a device, a directory and an oversized file are all skipped, so only the "ls"
  // command remains.
  const std::vector<Case> cases = {
      {home.file("missing.sh"), false}, {"/dev/zero", false}, {home.path(), false},
      {home.file("big.sh"), false},     {limit, true},
  };
  for (const Case& c : cases) {
    CliArgs a = CliArgs::parse({"--init-cmd", "ls", "--init-file", c.file});
    a.readInitFile();
    // 2 is "ls" plus the file text and 1 is "ls" alone: a file is either read in full or not at
    // all.
    EXPECT_EQ(a.initCommands.size(), c.read ? 2 : 1) << c.file.toStdString();
  }
}

TEST_F(CliArgsTest, DirectoriesExpandHomeAndEmptyWordsCountAsNotGiven) {
  // The word "null" counts as not given, so app-tmp-dir gets no entry, while ~ and $HOME in the
  // other directory options expand to the temporary home.
  const CliArgs a = CliArgs::parse({"--work-dir", "~/src", "--app-base-dir", "$HOME/base", "--app-tmp-dir", "null",
                                    "--app-config-dir", "/etc/x", "--file", "~/cfg.json", "--target-dir", "~/t"});
  EXPECT_EQ(a.workDir, home.path() + "/src");
  EXPECT_EQ(a.dirOverrides.value("app-base-dir"), home.path() + "/base");
  EXPECT_EQ(a.dirOverrides.value("app-config-dir"), "/etc/x");
  EXPECT_FALSE(a.dirOverrides.contains("app-tmp-dir"));
  EXPECT_EQ(a.file, home.path() + "/cfg.json");
  EXPECT_EQ(a.targetDir, "~/t");  // the installer's target is taken as given
  // "0" and "false" are also empty words, so the option is left at its empty default.
  EXPECT_EQ(CliArgs::parse({"--work-dir", "0"}).workDir, "");
  EXPECT_EQ(CliArgs::parse({"--channel", "false"}).channel, "");
}

TEST_F(CliArgsTest, FlagsAliasesAndNumbers) {
  EXPECT_TRUE(CliArgs::parse({"--ver"}).version);
  EXPECT_TRUE(CliArgs::parse({"-v"}).version);
  EXPECT_TRUE(CliArgs::parse({"-h"}).help);
  EXPECT_TRUE(CliArgs::parse({"--upgrade"}).update);
  // Grouped short flags set each flag, so "-hv" means both -h and -v.
  const CliArgs grouped = CliArgs::parse({"-hv"});
  EXPECT_TRUE(grouped.help && grouped.version);
  EXPECT_EQ(CliArgs::parse({}).keepBackups, 1);
  // A value that is not a number leaves the default of 1 in place instead of failing the whole
  // parse.
  EXPECT_EQ(CliArgs::parse({"--keep-backups", "abc"}).keepBackups, 1);
  EXPECT_EQ(CliArgs::parse({"--keep-backups", "3"}).keepBackups, 3);
  EXPECT_EQ(CliArgs::parse({"--wait-pid", "1234"}).waitPid, 1234);
  const CliArgs imp = CliArgs::parse({"config", "--import", "--file", "/x.json"});
  EXPECT_TRUE(imp.importConfig);
  EXPECT_FALSE(imp.exportConfig);
  EXPECT_EQ(imp.file, "/x.json");
}

TEST_F(CliArgsTest, UnparsableCommandLineGivesAllDefaults) {
  // The cases are an unknown option, an option missing its value, a value given to a flag, an
  // unknown short flag, and an unknown flag after a valid option. Any of these discards
  // everything, so even "/w" is not kept.
  for (const QStringList& words : {QStringList{"--help", "--bogus"}, QStringList{"--file"}, QStringList{"--json=1"},
                                   QStringList{"-x"}, QStringList{"--work-dir", "/w", "-q"}}) {
    const CliArgs a = CliArgs::parse(words);
    EXPECT_FALSE(a.help) << words.join(' ').toStdString();
    EXPECT_TRUE(a.workDir.isEmpty());
    // With every field at its default, the window mode is chosen.
    EXPECT_EQ(selectRunMode(a), RunMode::window);
  }
}

TEST_F(CliArgsTest, RunModeOrder) {
  struct Case {
    QStringList words;
    RunMode mode;
  };
  // Modes are taken in the order help, version, config, checkUpdates, applyUpdate, update and then
  // window, so the first mode in that order that is requested wins. --upgrade is an alias for
  // --update.
  const std::vector<Case> cases = {
      {{"--help", "--version"}, RunMode::help},
      {{"--version", "--check-updates"}, RunMode::version},
      {{"--export", "--check-updates"}, RunMode::config},
      {{"--import", "--update"}, RunMode::config},
      {{"--check-updates", "--apply-update"}, RunMode::checkUpdates},
      {{"--apply-update", "--update"}, RunMode::applyUpdate},
      {{"--upgrade"}, RunMode::update},
      {{"--work-dir", "/tmp"}, RunMode::window},
  };
  for (const auto& c : cases) EXPECT_EQ(selectRunMode(CliArgs::parse(c.words)), c.mode) << c.words.join(' ').toStdString();
}

TEST_F(CliArgsTest, SeedEnvFromCliSetsOverridesOnlyForGivenValues) {
  // The real environment variable is set first and is not given on the command line, so
  // AppEnv::get must still return it.
  qputenv("PYLON_APP_TMP_DIR", "/real/tmp");
  // --app-http-allow-self-signed takes no value, and its override is seeded as "1".
  seedEnvFromCli(CliArgs::parse({"--app-base-dir", "/b", "--app-update-env", "staging", "--app-http-allow-self-signed"}));
  EXPECT_EQ(AppEnv::get("PYLON_APP_BASE_DIR"), "/b");
  EXPECT_EQ(AppEnv::get("PYLON_APP_TMP_DIR"), "/real/tmp");
  EXPECT_EQ(AppEnv::get("PYLON_APP_UPDATE_ENV"), "staging");
  EXPECT_EQ(AppEnv::get("PYLON_APP_HTTP_ALLOW_SELF_SIGNED"), "1");
  // The real variable is removed so that later tests do not see it.
  qunsetenv("PYLON_APP_TMP_DIR");
}
