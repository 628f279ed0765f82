/*
 * Tests ConfigService end to end against a real file at cfg/app.json under the fixture's home
 * override. load reads the file and seeds any missing defaults. Setters change memory and schedule
 * a debounced write, whose length is the delay passed to makeStore. flush writes at once and
 * returns a result that test::await waits for. Each completed write emits writeFinished. Broken or
 * unreadable files are never overwritten by a load, and getters then return the caller's fallback.
 */
#include "services/config_service.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "config.h"
#include "support/file_fixtures.h"
#include "support/test_support.h"
#include "util/logger.h"
#include "util/runtime_settings.h"

namespace pylon {
namespace {

using namespace std::chrono_literals;
using test::HomeOverride;
using test::readJsonFile;
using test::readTextFile;
using test::writeTextFile;

// Keeps the iteration order of the Json object. The file test expects "meta" before "data", which
// is not alphabetical, so Json keeps insertion order and this checks it.
std::vector<std::string> keysOf(const Json& map) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : map.items()) keys.push_back(k);
  return keys;
}

class ConfigServiceTest : public ::testing::Test {
 protected:
  QString path() const { return m_home.file("cfg/app.json"); }
  // The path is copied into the provider lambda. The 30 ms default makes debounced writes land
  // quickly in tests that wait for them.
  std::unique_ptr<ConfigService> makeStore(std::chrono::milliseconds delay = 30ms) {
    const QString p = path();
    return std::make_unique<ConfigService>(ConfigService::Options{[p] { return p; }, delay});
  }
  HomeOverride m_home;
};

TEST_F(ConfigServiceTest, FreshLoadSeedsEveryDefaultAndWritesOnce) {
  auto store = makeStore();
  // The spy is attached before load, so the write that seeding schedules is counted.
  QSignalSpy writes(store.get(), &ConfigService::writeFinished);
  const Result r = store->load();
  ASSERT_EQ(r.code, "app.config.loaded");
  EXPECT_EQ(r.get("seeded"), 37);
  EXPECT_EQ(ConfigService::defaultKeyCount(), 37);
  ASSERT_TRUE(writes.wait(2000));
  // Waits a little past the first write, so a second one would still show up in the count.
  QTest::qWait(100);
  EXPECT_EQ(writes.size(), 1);

  const Json file = readJsonFile(path());
  EXPECT_EQ(keysOf(file), (std::vector<std::string>{"meta", "data"}));
  EXPECT_EQ(keysOf(file["meta"]), (std::vector<std::string>{"app", "version", "device_id", "updated_at"}));
  EXPECT_EQ(file["meta"]["app"], "pylon");
  EXPECT_EQ(file["meta"]["version"], AppConfig::version().toStdString());
  EXPECT_EQ(keysOf(file["data"]), (std::vector<std::string>{"terminal", "appearance", "window", "ssh", "snippets",
                                                            "updates", "advanced", "device_id"}));
  EXPECT_EQ(keysOf(file["data"]["terminal"]), keysOf(ConfigService::defaultTree()["terminal"]));
  EXPECT_EQ(file["data"]["updates"], ConfigService::defaultTree()["updates"]);
  EXPECT_EQ(file["meta"]["device_id"], file["data"]["device_id"]);
  // The id generated on first load is 12 characters long and is mirrored into meta.
  EXPECT_EQ(file["data"]["device_id"].get<std::string>().size(), 12u);
  EXPECT_TRUE(readTextFile(path()).contains("\n  \"data\": {\n    \"terminal\": {\n"));  // two-space indent
}

// Two of the 37 default keys already exist, so 35 are seeded. The "custom" section is not a
// default and does not change the count.
TEST_F(ConfigServiceTest, SeedingFillsOnlyMissingKeys) {
  writeTextFile(path(), R"({"data": {"terminal": {"default_font_size": 16, "scrollback_lines": null},
                                    "custom": {"kept": 1}}})");
  auto store = makeStore();
  const Result r = store->load();
  EXPECT_EQ(r.get("seeded"), 37 - 2);
  EXPECT_EQ(store->getSectionInt("default_font_size", "terminal", 13), 16);
  EXPECT_TRUE(store->getSection("terminal")["scrollback_lines"].is_null());  // null counts as present
  EXPECT_EQ(store->getSectionInt("scrollbar_width", "terminal", 0), 12);
  EXPECT_EQ(store->getSection("custom")["kept"], 1);
  // A key the user wrote keeps its place; seeded keys come after it.
  EXPECT_EQ(keysOf(store->getSection("terminal")).front(), "default_font_size");
}

// Ten changes arrive about 10 ms apart, so all of them fall inside one 500 ms interval. The extra
// 700 ms wait would catch a second write. The last value, 20 + 9 = 29, is the one saved.
TEST_F(ConfigServiceTest, TenChangesInABurstGiveOneWrite) {
  auto store = makeStore(500ms);  // the real interval
  store->load();
  QTest::qWait(10);
  QSignalSpy writes(store.get(), &ConfigService::writeFinished);
  for (int i = 0; i < 10; ++i) {
    store->setSectionValue("default_font_size", "terminal", 20 + i);
    QTest::qWait(10);
  }
  ASSERT_TRUE(writes.wait(3000));
  QTest::qWait(700);
  EXPECT_EQ(writes.size(), 1);
  EXPECT_EQ(readJsonFile(path())["data"]["terminal"]["default_font_size"], 29);
}

// The second flush starts while the first is still writing. The file must end with the later
// value, and nothing may stay pending.
TEST_F(ConfigServiceTest, FlushOverlappingAWriteEndsWithTheNewerContent) {
  auto store = makeStore(10min);
  store->load();
  store->setSectionValue("theme_mode", "appearance", "light");
  auto first = store->flush();  // starts writing and is still in progress
  store->setSectionValue("theme_mode", "appearance", "dark");
  const Result second = test::await(store->flush());
  EXPECT_TRUE(second.success);
  test::await(std::move(first));
  EXPECT_EQ(readJsonFile(path())["data"]["appearance"]["theme_mode"], "dark");
  EXPECT_FALSE(store->hasPendingSave());
}

TEST_F(ConfigServiceTest, BrokenFileSurvivesTheLoadAndGettersFallBack) {
  struct Case {
    const char* name;
    QString content;
    QString code;
  };
  // Every case must fail the load rather than crash, including 100000 nested arrays.
  const std::vector<Case> cases = {
      {"syntax error", R"({"data": {"terminal": {"default_font_size": 16,}})", "app.config.invalid_json"},
      {"empty file", "", "app.config.invalid_json"},
      {"not an object", "[1, 2, 3]", "app.config.invalid_config"},
      {"data is a list", R"({"data": [1, 2]})", "app.config.invalid_config"},
      {"data is a word", R"({"data": "terminal"})", "app.config.invalid_config"},
      {"nested 100000 levels deep",
       R"({"data": {"terminal": )" + QString(100000, '[') + QString(100000, ']') + "}}", "app.config.invalid_json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeTextFile(path(), c.content);
    auto store = makeStore(10ms);
    const Result r = store->load();
    EXPECT_EQ(r.code, c.code);
    EXPECT_FALSE(r.getText("cause").isEmpty());
    // 60 ms is well past the 10 ms delay, so any write triggered by the load would already have
    // replaced the content.
    QTest::qWait(60);
    EXPECT_EQ(readTextFile(path()), c.content);
    EXPECT_EQ(store->getSectionInt("default_font_size", "terminal", 13), 13);
    EXPECT_TRUE(store->getSectionBool("restore_session", "window", true));

    // A later save keeps the broken file beside the new one instead of replacing it.
    store->setSectionValue("theme_mode", "appearance", "dark");
    // Saving moves the broken file aside under an app.json.broken- name, so exactly one copy is
    // found.
    ASSERT_TRUE(test::await(store->flush()).success);
    const QStringList aside = QDir(m_home.file("cfg")).entryList({"app.json.broken-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readTextFile(m_home.file("cfg/") + aside.front()), c.content);
    EXPECT_EQ(makeStore()->load().code, "app.config.loaded");
    // Removing the directory lets the next case start without a file and with no earlier copies
    // set aside.
    QDir(m_home.file("cfg")).removeRecursively();
  }
}

TEST_F(ConfigServiceTest, UnreadableFileIsNotOverwrittenByTheLoad) {
  // A directory stands at the file's path, so reading fails. After the wait it must still be a
  // directory.
  QDir().mkpath(path());  // a directory where the file belongs: unreadable, even for root
  auto store = makeStore(10ms);
  EXPECT_EQ(store->load().code, "app.config.read_failed");
  QTest::qWait(60);
  EXPECT_TRUE(QFileInfo(path()).isDir());
}

// Values of the wrong type read as fallbacks (x as 0). A flush still writes them back exactly as
// they were.
TEST_F(ConfigServiceTest, WrongTypesAreKeptAndReadAsFallbacks) {
  const QString content = R"({"data": {"terminal": "oops", "window": {"tray_enabled": [1], "x": "left"}}})";
  writeTextFile(path(), content);
  auto store = makeStore();
  ASSERT_TRUE(store->load().success);
  EXPECT_EQ(store->getSectionInt("default_font_size", "terminal", 13), 13);
  EXPECT_FALSE(store->getSectionBool("tray_enabled", "window", false));
  EXPECT_EQ(store->getWindowState().x, 0);
  ASSERT_TRUE(test::await(store->flush()).success);
  const Json data = readJsonFile(path())["data"];
  EXPECT_EQ(data["terminal"], "oops");  // what the user wrote is still there
  EXPECT_EQ(data["window"]["tray_enabled"], Json::array({1}));
}

// The typed readers of declared settings: a value of the wrong kind, or a word that is not
// one of the choices, reads as the declared default; a write goes where the table says.
TEST_F(ConfigServiceTest, TypedSettingsReadTheirDefaultsForWrongValues) {
  // Shows each kind of bad value. An unknown choice word, and text where a number belongs, both
  // read as the default. "no" reads as false. An object where a list belongs reads as an empty
  // list. The number 7 reads as the text "7".
  const QString content = R"({"data": {"terminal": {"color_mode": "sepia", "goal_badge_opacity": "lots",
    "focus_highlight": "no"}, "ssh": {"hosts": {"not": "a list"}, "default_args": 7}}})";
  writeTextFile(path(), content);
  auto store = makeStore();
  ASSERT_TRUE(store->load().success);
  EXPECT_EQ(store->get(Settings::colorMode), "full");
  EXPECT_EQ(store->get(Settings::goalBadgeOpacity), 60);
  EXPECT_FALSE(store->get(Settings::focusHighlight));  // "no" reads as false, as before
  EXPECT_EQ(store->get(Settings::sshHosts), Json::array());
  EXPECT_EQ(store->get(Settings::sshDefaultArgs), "7");
  EXPECT_EQ(store->get(Settings::startMode), "last");  // seeded
  store->set(Settings::colorMode, "mono");
  EXPECT_EQ(store->get(Settings::colorMode), "mono");
  EXPECT_EQ(store->getSection("terminal")["color_mode"], "mono");
  // reset restores the declared default, not the value that was there before the set.
  store->reset(Settings::colorMode);
  EXPECT_EQ(store->get(Settings::colorMode), "full");
}

TEST_F(ConfigServiceTest, WindowStateResetAndDeviceId) {
  auto store = makeStore();
  store->load();
  store->setSectionValue("tray_enabled", "window", true);
  store->saveWindowState({.x = 10, .y = 20, .width = 800, .height = 600, .isMaximized = true});
  EXPECT_TRUE(store->getSectionBool("tray_enabled", "window"));
  EXPECT_TRUE(store->getSectionBool("restore_session", "window"));
  EXPECT_EQ(store->getWindowState(),
            (WindowState{.x = 10, .y = 20, .width = 800, .height = 600, .isMaximized = true}));

  store->setSectionValue("theme_mode", "appearance", "dark");
  store->resetSectionValue("theme_mode", "appearance");
  EXPECT_EQ(store->getSectionString("theme_mode", "appearance"), "system");
  const Json before = store->getSection("appearance");
  // Resetting a key that has no default leaves the section exactly as it was.
  store->resetSectionValue("no_such_key", "appearance");
  EXPECT_EQ(store->getSection("appearance"), before);

  // After a flush, a new store loading the same file gets the same id and the saved window size.
  const QString id = store->deviceId();
  ASSERT_TRUE(test::await(store->flush()).success);
  auto again = makeStore();
  again->load();
  EXPECT_EQ(again->deviceId(), id);
  EXPECT_EQ(again->getWindowState().width, 800);
}

TEST_F(ConfigServiceTest, FailedWriteKeepsMemoryAndTheNextFlushRetries) {
  // A plain file named cfg blocks the directory the config needs, so the write fails.
  writeTextFile(m_home.file("cfg"), "a file where the directory belongs");
  auto store = makeStore();
  store->load();
  QStringList logged;
  // The listener id lets the capture be removed before the retry, so exactly one failure line is
  // counted.
  const int id = Logger::addListener([&](Logger::Level, const QString& line) { logged << line; });
  store->setSectionValue("default_font_size", "terminal", 18);
  const Result failed = test::await(store->flush());
  Logger::removeListener(id);
  EXPECT_EQ(failed.code, "app.file.write_failed");
  EXPECT_TRUE(logged.filter("Config write failed: ").size() == 1) << logged.join('\n').toStdString();
  EXPECT_EQ(store->getSectionInt("default_font_size", "terminal", 13), 18);

  // With the blocker removed, a plain flush writes the value that was kept in memory.
  QFile::remove(m_home.file("cfg"));
  ASSERT_TRUE(test::await(store->flush()).success);
  EXPECT_EQ(readJsonFile(path())["data"]["terminal"]["default_font_size"], 18);
}

TEST_F(ConfigServiceTest, NoHomeLoadsNothingAndWritesNothing) {
  // An empty path from the provider means no home, and both load and flush report that code.
  ConfigService store(ConfigService::Options{[] { return QString(); }, 10ms});
  EXPECT_EQ(store.load().code, "app.config.no_home");
  EXPECT_EQ(test::await(store.flush()).code, "app.config.no_home");
}

TEST_F(ConfigServiceTest, ImportEnvelopeReplacesEverythingThroughTheGuard) {
  auto store = makeStore();
  store->load();
  // A data value that is a list is rejected before anything changes.
  EXPECT_EQ(store->importEnvelope(Json{{"data", Json::array()}}).code, "app.config.invalid_config");
  EXPECT_EQ(store->getSectionInt("default_font_size", "terminal", 0), 13);  // unchanged

  // The import replaces all data. The guard removes only the workspace, and the import does not
  // re-seed, so ssh stays empty until the next load. The change is left as a pending save.
  const Result r = store->importEnvelope(
      Json{{"data", {{"terminal", {{"default_font_size", 20}}}, {"workspace", {{"tabs", 1}}}}}});
  EXPECT_EQ(r.code, "app.config.import_sanitized");
  EXPECT_EQ(r.get("removed").size(), 1u);
  EXPECT_EQ(store->getSectionInt("default_font_size", "terminal", 13), 20);
  EXPECT_TRUE(store->getSection("workspace").empty());
  EXPECT_TRUE(store->getSection("ssh").empty());  // not re-seeded until the next load
  EXPECT_TRUE(store->hasPendingSave());
}

TEST_F(ConfigServiceTest, RuntimeSettingsCopyTheLowLevelSettings) {
  auto store = makeStore();
  store->load();
  // The text "true" counts as true. The environment is trimmed. In env_urls, the text "null"
  // becomes empty and the number 5 becomes "5".
  store->setSectionValue("allow_self_signed_ssl", "advanced", "true");
  store->setSectionValue("environment", "updates", "  staging ");
  store->setSectionValue("env_urls", "updates", Json{{"staging", "https://s.example"}, {"off", "null"}, {"n", 5}});
  store->applyRuntimeSettings();
  EXPECT_TRUE(RuntimeSettings::allowSelfSignedSsl);
  EXPECT_EQ(RuntimeSettings::updateEnvironment, "staging");
  EXPECT_EQ(AppConfig::envUrlOverrides.value("staging"), "https://s.example");
  EXPECT_EQ(AppConfig::envUrlOverrides.value("off", "x"), "");
  EXPECT_EQ(AppConfig::envUrlOverrides.value("n"), "5");
  // These are process-wide globals, so they are reset here to keep later tests from seeing them.
  RuntimeSettings::allowSelfSignedSsl = false;
  RuntimeSettings::updateEnvironment.clear();
  AppConfig::envUrlOverrides.clear();
}

}  // namespace
}  // namespace pylon
