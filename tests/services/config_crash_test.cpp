// A process killed while it rewrites the configuration must leave a file that loads: either
// the old content or the new, never an empty or partial one.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <tuple>
#include <sys/stat.h>

#include "services/config_service.h"
#include "support/file_fixtures.h"
#include "support/test_support.h"

namespace pylon {
namespace {

using namespace std::chrono_literals;
constexpr const char* kChildVar = "PYLON_TEST_CRASH_CHILD_FILE";

// Changes with every completed write: a new inode after a rename, a new time after any write.
std::tuple<ino_t, time_t, long> fingerprint(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
#ifdef __APPLE__
  return {st.st_ino, st.st_mtimespec.tv_sec, st.st_mtimespec.tv_nsec};
#else
  return {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
#endif
}

// Runs only inside the child started below: rewrites the file until it is killed.
TEST(ConfigCrashChild, RewriteUntilKilled) {
  const QString file = qEnvironmentVariable(kChildVar);
  if (file.isEmpty()) GTEST_SKIP() << "only runs as the child of ConfigCrash";
  ConfigService store(ConfigService::Options{[file] { return file; }, 10min});
  store.load();
  Json bulk = Json::array();
  for (int i = 0; i < 3000; ++i) bulk.push_back("entry number " + std::to_string(i));
  for (qint64 i = 0;; ++i) {
    store.setSectionValue("items", "snippets", bulk);
    store.setSectionValue("default_font_size", "terminal", i);
    test::await(store.flush());
  }
}

TEST(ConfigCrash, KilledWriterNeverLeavesAnUnloadableFile) {
  test::HomeOverride home;
  const QString file = home.file("cfg/app.json");
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVar, file);
    env.insert("HOME", home.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ConfigCrashChild.RewriteUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    // Wait for the child's first write in this round, then kill it during a later one.
    const auto before = fingerprint(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fingerprint(file) != before; }, 20000));
    QTest::qWait(int(QRandomGenerator::global()->bounded(5, 60)));
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();

    ConfigService reader(ConfigService::Options{[file] { return file; }, 10min});
    const Result r = reader.load();
    ASSERT_EQ(r.code, "app.config.loaded") << r.getText("cause").toStdString();
    EXPECT_EQ(r.get("seeded"), 0);
    EXPECT_EQ(reader.getSectionList("items", "snippets").size(), 3000u);
    // The load swept the temporary file of the write that the kill cut short.
    EXPECT_EQ(QDir(home.file("cfg")).entryList({"app.json.tmp.*"}, QDir::Files | QDir::Hidden), QStringList());
  }
}

}  // namespace
}  // namespace pylon
