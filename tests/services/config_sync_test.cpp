/*
 * Tests LocalConfigSync, which wraps one store. Export writes the store's envelope to a file.
 * Import reads a file, sends it through the import guard and replaces the store's data. Every
 * failure, whether reading, parsing or shape, must leave the store's data exactly as before.
 * Results are awaited with test::await, and each call builds a new LocalConfigSync around the same
 * store.
 */
#include "services/config_sync.h"

#include <QDir>
#include <gtest/gtest.h>

#include "services/config_service.h"
#include "support/file_fixtures.h"
#include "support/test_support.h"

namespace pylon {
namespace {

using namespace std::chrono_literals;
using test::HomeOverride;
using test::readTextFile;
using test::writeTextFile;

class ConfigSyncTest : public ::testing::Test {
 protected:
  // The ten-minute delay keeps debounced saves from firing during a test. Each store gets its own
  // file path.
  std::unique_ptr<ConfigService> makeStore(const QString& file) {
    return std::make_unique<ConfigService>(ConfigService::Options{[file] { return file; }, 10min});
  }
  HomeOverride m_home;
};

TEST_F(ConfigSyncTest, ExportThenImportReproducesTheConfigurationWithoutWorkspace) {
  auto source = makeStore(m_home.file("a/app.json"));
  source->load();
  source->setSectionValue("default_font_size", "terminal", 17);
  source->setSectionValue("hosts", "ssh", Json::array({Json{{"host", "h.example"}, {"extra_args", "-A"}}}));
  source->setSection("workspace", Json{{"tabs", Json::array({1, 2})}});
  const QString exported = m_home.file("out/pylon-config.json");
  const Result r = test::await(LocalConfigSync(*source).exportToFile(exported));
  ASSERT_TRUE(r.success) << r.toString().toStdString();
  // A successful export reports an empty code.
  EXPECT_EQ(r.code, "");
  const Json file = Json::parse(readTextFile(exported).toStdString());
  EXPECT_EQ(file["data"], source->buildEnvelope()["data"]);

  auto target = makeStore(m_home.file("b/app.json"));
  target->load();
  const Result imported = test::await(LocalConfigSync(*target).importFromFile(exported));
  EXPECT_EQ(imported.code, "app.config.import_sanitized");
  // The expected result is the source's data minus exactly what the guard strips: the workspace,
  // the two update-source keys and the self-signed certificate switch.
  Json expected = source->buildEnvelope()["data"];
  // Neither the workspace nor the settings that choose where updates come from travel.
  expected.erase("workspace");
  expected["updates"].erase("environment");
  expected["updates"].erase("env_urls");
  expected["advanced"].erase("allow_self_signed_ssl");
  EXPECT_EQ(target->buildEnvelope()["data"], expected);
  // device_id sits inside "data", so the import carries the source's id over.
  EXPECT_EQ(target->deviceId(), source->deviceId());  // the id travels inside "data"
}

TEST_F(ConfigSyncTest, FailuresLeaveTheConfigurationUntouched) {
  auto store = makeStore(m_home.file("a/app.json"));
  store->load();
  const Json before = store->buildEnvelope()["data"];
  writeTextFile(m_home.file("bad.json"), "{not json");
  writeTextFile(m_home.file("list.json"), R"({"data": [1]})");
  writeTextFile(m_home.file("array.json"), R"([{"data": {}}])");
  // 100000 nested objects of the form {"a": … 1 …} must be rejected as bad JSON rather than
  // exhaust the stack.
  writeTextFile(m_home.file("deep.json"), R"({"data": {"snippets": )" + QString(100000, '{').replace("{", "{\"a\":") +
                                              "1" + QString(100000, '}') + "}}");
  QDir().mkpath(m_home.file("dir.json"));
  struct Case {
    QString file;
    QString code;
  };
  // A missing file and a directory both fail to read. Text that is not JSON fails to parse. A data
  // list and a top-level array parse but have the wrong shape.
  const std::vector<Case> cases = {
      {m_home.file("missing.json"), "app.config.sync.read_failed"},
      {m_home.file("dir.json"), "app.config.sync.read_failed"},
      {m_home.file("bad.json"), "app.config.sync.invalid_json"},
      {m_home.file("list.json"), "app.config.invalid_config"},
      {m_home.file("array.json"), "app.config.invalid_config"},
      {m_home.file("deep.json"), "app.config.sync.invalid_json"},
  };
  for (const Case& c : cases) {
    const Result r = test::await(LocalConfigSync(*store).importFromFile(c.file));
    EXPECT_EQ(r.code, c.code) << c.file.toStdString();
    EXPECT_EQ(store->buildEnvelope()["data"], before);
  }

  // A plain file named blocker stops the export from creating a directory there, so the write
  // fails and reports a cause.
  writeTextFile(m_home.file("blocker"), "x");
  const Result w = test::await(LocalConfigSync(*store).exportToFile(m_home.file("blocker/out.json")));
  EXPECT_EQ(w.code, "app.config.sync.write_failed");
  EXPECT_FALSE(w.getText("cause").isEmpty());
}

}  // namespace
}  // namespace pylon
