// The headless configuration modes as a user runs them: the built program, a temporary HOME.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/file_fixtures.h"

namespace pylon {
namespace {

using test::readJsonFile;
using test::readTextFile;
using test::runPylon;
using test::TempHome;
using test::writeTextFile;

// Each test gets a fresh temporary HOME in m_home. Every run is handed it, so configuration
// written in one test never reaches another.
class ConfigCli : public ::testing::Test {
 protected:
  // The program keeps its configuration at this path under HOME. Tests read it to see what an
  // import stored, and to check that failed runs left nothing behind.
  QString configFile() const { return m_home.file(".pylon/app/config/app.json"); }
  TempHome m_home;
};

TEST_F(ConfigCli, ExportWritesTheEnvelopeToTheGivenFile) {
  const QString out = m_home.file("exports/mine.json");
  const auto r = runPylon({"config", "--export", "--file", out}, m_home);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "pylon: config exported to " + out + "\n");
  EXPECT_EQ(r.err, "");
  // A fresh HOME has no app.json, so the export carries the built-in values: font size 13 and
  // keep-alive 60.
  const Json file = readJsonFile(out);
  ASSERT_TRUE(file.is_object());
  EXPECT_EQ(file["meta"]["app"], "pylon");
  EXPECT_EQ(file["data"]["terminal"]["default_font_size"], 13);
  EXPECT_EQ(file["data"]["ssh"]["keep_alive_interval"], 60);
}

TEST_F(ConfigCli, ExportWithoutFileUsesATimestampedNameInTheWorkingDirectory) {
  const QString work = m_home.file("w");
  QDir().mkpath(work);
  // A bare "--export" without the "config" word is accepted. The working directory is set so that
  // the default file name lands in a known, empty directory.
  const auto r = runPylon({"--export"}, m_home, {.workDir = work});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList made = QDir(work).entryList(QDir::Files);
  // Exactly one file proves the export wrote nothing else there.
  ASSERT_EQ(made.size(), 1);
  // The name must be "pylon-config-", eight digits, a dash, six digits and ".json"; any other
  // shape fails the match.
  EXPECT_TRUE(QRegularExpression("^pylon-config-\\d{8}-\\d{6}\\.json$").match(made.front()).hasMatch())
      << made.front().toStdString();
  // The program reports the resolved absolute path, so the expected text is built from
  // canonicalPath rather than the path as given.
  EXPECT_EQ(r.out, "pylon: config exported to " + QDir(work).canonicalPath() + "/" + made.front() + "\n");
}

TEST_F(ConfigCli, ImportReplacesTheConfigurationCleanedAndOnDisk) {
  const QString in = writeTextFile(m_home.file("in.json"), R"({
    "meta": {"app": "pylon"},
    "data": {
      "terminal": {"default_font_size": 21},
      "workspace": {"tabs": []},
      "ssh": {"default_args": "-o ProxyCommand=nc-proxy -o ServerAliveInterval=30"},
      "updates": {"environment": "mine", "env_urls": {"mine": "http://updates.example.dev"}},
      "advanced": {"allow_self_signed_ssl": true}
    }})");
  const auto r = runPylon({"config", "--import", "--file", in}, m_home);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // What was left out is said.
  EXPECT_EQ(r.out, "pylon: config imported from " + in + "\n" +
                       "pylon: not imported: workspace (machine-local state; can run programs on restore)\n"
                       "pylon: not imported: ssh.default_args (an option that executes a command)\n"
                       "pylon: not imported: updates.environment (chooses where updates are downloaded from)\n"
                       "pylon: not imported: updates.env_urls (chooses where updates are downloaded from)\n"
                       "pylon: not imported: advanced.allow_self_signed_ssl (turns off the certificate check of update "
                       "downloads)\n");
  const Json data = readJsonFile(configFile())["data"];
  EXPECT_EQ(data["terminal"]["default_font_size"], 21);
  EXPECT_FALSE(data.contains("workspace"));
  // Only the value that runs a command is cut out of ssh.default_args. "ProxyCommand=nc-proxy"
  // goes while its "-o" stays, so "-o ProxyCommand=nc-proxy -o ServerAliveInterval=30" becomes "-o
  // -o ServerAliveInterval=30".
  EXPECT_EQ(data["ssh"]["default_args"], "-o -o ServerAliveInterval=30");
  // The refused keys are removed, but their sections remain as empty objects rather than
  // disappearing.
  EXPECT_EQ(data["updates"], Json::object());
  EXPECT_EQ(data["advanced"], Json::object());

  // And back out again: the exported data is what was imported.
  const QString out = m_home.file("out.json");
  // A plain export after the import shows that the stored file is what later runs read.
  ASSERT_EQ(runPylon({"--export", "--file", out}, m_home).exitCode, 0);
  EXPECT_EQ(readJsonFile(out)["data"]["terminal"]["default_font_size"], 21);
}

TEST_F(ConfigCli, FailuresExitWithOneAndNameTheStep) {
  writeTextFile(m_home.file("bad.json"), "{ nope");
  writeTextFile(m_home.file("list.json"), R"({"data": [1, 2]})");
  writeTextFile(m_home.file("blocker"), "a file");
  // 100000 nested brackets must be rejected as invalid JSON, with exit 1 and the usual message,
  // rather than bringing the program down.
  writeTextFile(m_home.file("deep.json"), R"({"data": {"terminal": )" + QString(100000, '[') + QString(100000, ']') + "}}");
  struct Case {
    QStringList args;
    QString err;
  };
  // Each error line ends with the step's code in parentheses. The read, parse and shape failures
  // of an imported file each have their own code.
  const std::vector<Case> cases = {
      {{"--export", "--import", "--file", m_home.file("x.json")}, "pylon: use --export OR --import, not both"},
      {{"config", "--import"}, "pylon: config --import needs --file FILE"},
      {{"--import", "--file", m_home.file("missing.json")}, "pylon: config import failed (app.config.sync.read_failed)"},
      {{"--import", "--file", m_home.file("bad.json")}, "pylon: config import failed (app.config.sync.invalid_json)"},
      {{"--import", "--file", m_home.file("list.json")}, "pylon: config import failed (app.config.invalid_config)"},
      {{"--import", "--file", m_home.file("deep.json")}, "pylon: config import failed (app.config.sync.invalid_json)"},
      {{"--export", "--file", m_home.file("blocker/out.json")},
       "pylon: config export failed (app.config.sync.write_failed)"},
  };
  for (const Case& c : cases) {
    const auto r = runPylon(c.args, m_home);
    EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
    EXPECT_EQ(r.err, c.err + "\n");
    EXPECT_EQ(r.out, "");
  }
  // The both-modes check fails before any file is touched, so x.json is never created.
  EXPECT_FALSE(QFileInfo::exists(m_home.file("x.json")));
  // This check covers every case above: no failed import or export created app.json.
  EXPECT_FALSE(QFileInfo::exists(configFile()));  // no failed run wrote a configuration
}

TEST_F(ConfigCli, BrokenConfigurationIsNeitherExportedNorOverwritten) {
  // The trailing comma makes the stored configuration unparsable.
  const QString broken = R"({"data": {"terminal": {"default_font_size": 16,}}})";
  writeTextFile(configFile(), broken);
  const auto r = runPylon({"--export", "--file", m_home.file("out.json")}, m_home);
  EXPECT_EQ(r.exitCode, 1);
  // The stored file fails with app.config.invalid_json, not the sync.invalid_json given for a bad
  // imported file, so the code tells which file was broken.
  EXPECT_EQ(r.err, "pylon: config export failed (app.config.invalid_json)\n");
  EXPECT_FALSE(QFileInfo::exists(m_home.file("out.json")));
  // A failed export leaves the broken file byte for byte as it was.
  EXPECT_EQ(readTextFile(configFile()), broken);

  // An import over it keeps the broken file beside the new configuration.
  const QString in = writeTextFile(m_home.file("in.json"), R"({"data": {"appearance": {"theme_mode": "dark"}}})");
  ASSERT_EQ(runPylon({"--import", "--file", in}, m_home).exitCode, 0);
  EXPECT_EQ(readJsonFile(configFile())["data"]["appearance"]["theme_mode"], "dark");
  // The broken file is kept under a name matching app.json.broken-*, and exactly one such copy
  // exists after one import.
  const QStringList aside = QDir(QFileInfo(configFile()).path()).entryList({"app.json.broken-*"});
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(readTextFile(QFileInfo(configFile()).path() + "/" + aside.front()), broken);
}

}  // namespace
}  // namespace pylon
