/*
 * Tests the logger's file output under a fixed clock, with each line written to
 * logs/yyyy/MM/dd/pylon.log under the test's home directory. Listeners see every line, including
 * lines logged before initFileLog, which never reach the file. Writing happens after the logging
 * call returns, so tests poll the file until enough lines appear or call drain to write at once.
 * TearDown drains, resets the file log and gives Clock back, so no state carries into the next
 * test.
 */
#include "util/logger.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include "support/file_fixtures.h"
#include "support/test_support.h"

namespace pylon {
namespace {

using test::HomeOverride;
using test::readTextFile;

// Points the file log at a fresh directory and the clock at a fixed moment; undoes both.
class LoggerTest : public ::testing::Test {
 protected:
  // Every test starts at 2025-03-07 10:20:30, the stamp each expected line carries.
  void SetUp() override { setNow(QDateTime(QDate(2025, 3, 7), QTime(10, 20, 30))); }
  void TearDown() override {
    // Draining first writes whatever is still queued before the file log is reset.
    Logger::drain();
    Logger::initFileLog({});
    // An empty function hands Clock back its normal time source.
    Clock::set({});
  }
  void setNow(const QDateTime& t) {
    m_now = t;
    // The lambda captures this rather than t, so it reads m_now each time the logger asks.
    Clock::set([this] { return m_now; });
  }
  QString logsDir() const { return m_home.file("logs"); }
  // For example, dayFile("2025/03/07") gives <logsDir>/2025/03/07/pylon.log.
  QString dayFile(const char* day) const { return logsDir() + "/" + day + "/pylon.log"; }
  // Waits until the file has `lines` lines and gives them.
  QStringList waitForLines(const QString& file, int lines) {
    QStringList got;
    // The caller checks the lines it gets, so a time-out needs no answer of its own.
    (void)QTest::qWaitFor([&] {
      // SkipEmptyParts drops the empty piece after the final newline, so a complete file of n
      // lines gives n entries.
      got = readTextFile(file).split('\n', Qt::SkipEmptyParts);
      // The wait ends at "at least", and the caller's exact comparison catches any extra lines.
      return got.size() >= lines;
    }, 5000);
    return got;
  }

  HomeOverride m_home;
  QDateTime m_now;
};

TEST_F(LoggerTest, LinesBeforeInitReachOnlyTheDebugLog) {
  QStringList seen;
  const int id = Logger::addListener([&](Logger::Level, const QString& line) { seen << line; });
  Logger::info("too early");
  Logger::initFileLog(logsDir());
  Logger::info("in the file");
  Logger::removeListener(id);
  // Only the line logged after initFileLog is in the file.
  const QStringList lines = waitForLines(dayFile("2025/03/07"), 1);
  EXPECT_EQ(lines, QStringList{"[2025-03-07 10:20:30] INFO in the file"});
  // The listener still saw both lines, so the early one was kept out of the file, not lost.
  EXPECT_EQ(seen.size(), 2);
}

TEST_F(LoggerTest, BurstKeepsOrderLevelsAndErrorSuffix) {
  Logger::initFileLog(logsDir());
  Logger::info("first");
  Logger::warning("second");
  // A non-empty second argument is appended after " | ".
  Logger::error("third", "disk full");
  // An empty second argument adds no suffix, and the third argument does not appear in the file
  // line.
  Logger::error("fourth", {}, "stack");
  const QStringList lines = waitForLines(dayFile("2025/03/07"), 4);
  EXPECT_EQ(lines, (QStringList{"[2025-03-07 10:20:30] INFO first", "[2025-03-07 10:20:30] WARN second",
                                "[2025-03-07 10:20:30] ERROR third | disk full",
                                "[2025-03-07 10:20:30] ERROR fourth"}));
}

TEST_F(LoggerTest, MidnightStartsANewDayDirectory) {
  Logger::initFileLog(logsDir());
  setNow(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)));
  Logger::info("old year");
  // Waiting for the old line before moving the clock keeps it under its own day.
  waitForLines(dayFile("2025/12/31"), 1);
  setNow(QDateTime(QDate(2026, 1, 1), QTime(0, 0, 1)));
  Logger::info("new year");
  EXPECT_EQ(waitForLines(dayFile("2026/01/01"), 1), QStringList{"[2026-01-01 00:00:01] INFO new year"});
  EXPECT_EQ(readTextFile(dayFile("2025/12/31")), "[2025-12-31 23:59:59] INFO old year\n");
}

TEST_F(LoggerTest, FailedDayDirectoryDropsTheBatchAndTheNextLineRetries) {
  // A plain file where the year directory belongs makes creating the day directory fail.
  test::writeTextFile(logsDir() + "/2025", "a file where the year directory belongs");
  Logger::initFileLog(logsDir());
  Logger::info("dropped");
  // Gives the writer time to try and drop the first batch.
  QTest::qWait(100);
  ASSERT_TRUE(QFile::remove(logsDir() + "/2025"));
  Logger::info("kept");
  // Only "kept" appears, so the dropped line is not written again with the next batch.
  EXPECT_EQ(waitForLines(dayFile("2025/03/07"), 1), QStringList{"[2025-03-07 10:20:30] INFO kept"});
}

TEST_F(LoggerTest, DrainWritesWhatIsStillQueued) {
  Logger::initFileLog(logsDir());
  Logger::info("queued");
  Logger::drain();  // no event loop turn in between
  // The file is complete as soon as drain returns.
  EXPECT_EQ(readTextFile(dayFile("2025/03/07")), "[2025-03-07 10:20:30] INFO queued\n");
}

}  // namespace
}  // namespace pylon
