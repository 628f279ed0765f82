/*
 * Tests FileUtil's path resolution under an overridable home, file-name sanitising, atomic and
 * owner-only writes, sweeps of leftover temporary files and old scratch entries, directory copying
 * and SHA-256 checks. Paths come from AppEnv overrides with HOME as the base, and the Clock hook
 * fixes the date used in templates and age checks; each test clears the overrides and clock it
 * sets. A write goes first to a sibling named target.tmp.PID.N and replaces the target only when
 * it succeeds, which is why several tests look for *.tmp.* leftovers. Failures surface as
 * AppException from the synchronous calls and as a Result code from the background ones.
 */
#include "util/file_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include "support/file_fixtures.h"
#include "support/test_support.h"
#include "util/secure_perms.h"

namespace pylon {
namespace {

using test::HomeOverride;
using test::readTextFile;
using test::writeTextFile;

// Keeps only the permission bits. A failed stat leaves st zeroed, so a missing path reads as mode
// 0.
mode_t modeOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 0777;
}

// Lists temporary siblings left by writes, hidden ones included, by the .tmp. infix that writes
// use.
QStringList tmpLeftovers(const QString& dir) {
  return QDir(dir).entryList({QStringLiteral("*.tmp.*")}, QDir::Files | QDir::Hidden);
}

// Every app path hangs off HOME/.pylon, while the ssh directory is HOME/.ssh.
TEST(FileUtilPaths, DefaultLayoutUnderHome) {
  AppEnv::setOverride("HOME", "/h");
  EXPECT_EQ(FileUtil::resolveAppHomeDir(), "/h/.pylon");
  EXPECT_EQ(FileUtil::resolveAppStateDir(), "/h/.pylon/app");
  EXPECT_EQ(FileUtil::resolveConfigDir(), "/h/.pylon/app/config");
  EXPECT_EQ(FileUtil::resolveAppConfigFile(), "/h/.pylon/app/config/app.json");
  EXPECT_EQ(FileUtil::resolveKeysDir(), "/h/.pylon/keys");
  EXPECT_EQ(FileUtil::resolveLogsBaseDir(), "/h/.pylon/logs");
  EXPECT_EQ(FileUtil::resolveTmpDir(), "/h/.pylon/tmp");
  EXPECT_EQ(FileUtil::resolveSshDir(), "/h/.ssh");
  AppEnv::clearOverridesForTest();
}

// Each override is expanded: ~, $HOME and {HOME} become the home, {user} the USER value and {yyyy}
// the year from the fixed clock. Doubled and trailing slashes are dropped, so
// $HOME/base/{user}/{yyyy}// becomes /h/base/ann/2025. The config-dir override moves only
// app.json, while keys follow the base dir.
TEST(FileUtilPaths, OverridesAreExpandedFilledAndTrimmed) {
  AppEnv::setOverride("HOME", "/h");
  AppEnv::setOverride("USER", "ann");
  AppEnv::setOverride("PYLON_APP_CONFIG_DIR", "~/cfg/");
  AppEnv::setOverride("PYLON_APP_BASE_DIR", "$HOME/base/{user}/{yyyy}//");
  AppEnv::setOverride("PYLON_APP_TMP_DIR", "{HOME}/scratch");
  Clock::set([] { return QDateTime(QDate(2025, 3, 7), QTime(10, 0)); });
  EXPECT_EQ(FileUtil::resolveAppConfigFile(), "/h/cfg/app.json");
  EXPECT_EQ(FileUtil::resolveAppHomeDir(), "/h/base/ann/2025");
  EXPECT_EQ(FileUtil::resolveKeysDir(), "/h/base/ann/2025/keys");
  EXPECT_EQ(FileUtil::resolveTmpDir(), "/h/scratch");
  Clock::set({});
  AppEnv::clearOverridesForTest();
}

// With neither HOME nor USERPROFILE set, the resolvers return empty text, and toPortableFsEntry
// has no prefix to replace, so it leaves paths as given.
TEST(FileUtilPaths, NoHomeGivesEmptyPaths) {
  const QByteArray home = qgetenv("HOME");
  const QByteArray profile = qgetenv("USERPROFILE");
  qunsetenv("HOME");
  qunsetenv("USERPROFILE");
  EXPECT_EQ(FileUtil::resolveAppHomeDir(), "");
  EXPECT_EQ(FileUtil::resolveAppConfigFile(), "");
  EXPECT_EQ(FileUtil::resolveSshDir(), "");
  EXPECT_EQ(FileUtil::toPortableFsEntry("/x/y"), "/x/y");
  // Restores the variables; USERPROFILE is set back only if it had a value.
  qputenv("HOME", home);
  if (!profile.isEmpty()) qputenv("USERPROFILE", profile);
}

TEST(FileUtilPaths, HomeExpansionAndPortableForm) {
  AppEnv::setOverride("HOME", "/h");
  const std::vector<std::pair<QString, QString>> expand = {
      {"$HOME/x", "/h/x"}, {"{HOME}/x", "/h/x"}, {"~/x", "/h/x"}, {"  /tmp/x  ", "/tmp/x"}, {"  ", ""}};
  for (const auto& [in, out] : expand) EXPECT_EQ(FileUtil::expandHomeDir(in), out) << in.toStdString();
  // The home prefix becomes $HOME only at a path boundary. /hx/src shares the text /h but not a
  // directory, so it stays. A backslash also counts as a separator.
  const std::vector<std::pair<QString, QString>> portable = {
      {"/h/src", "$HOME/src"}, {"/h", "$HOME"}, {"/hx/src", "/hx/src"}, {"/h\\win", "$HOME\\win"}, {"", ""}};
  for (const auto& [in, out] : portable) EXPECT_EQ(FileUtil::toPortableFsEntry(in), out) << in.toStdString();
  EXPECT_EQ(FileUtil::baseName(" /a/b/c.txt "), "c.txt");
  EXPECT_EQ(FileUtil::baseName("plain"), "plain");
  // getParentDir climbs the given number of levels, so two up from /a/b/c/d is /a/b.
  EXPECT_EQ(FileUtil::getParentDir("/a/b/c/d", 2), "/a/b");
  AppEnv::clearOverridesForTest();
}

// Characters outside the kept set become '-', repeated '-' collapse, and leading or trailing '-'
// and '.' are trimmed. Device names such as con or lpt1, but not COM10, get a leading underscore.
// The cut to 200 characters happens before trimming, so 199 a's followed by -b become 199 a's plus
// '-', and the '-' is then trimmed.
TEST(FileUtilNames, SanitizeFileName) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"my key (work)", "my-key-work"},
      {"...", ""},
      {"con.pub", "_con.pub"},
      {"COM10", "COM10"},
      {"lpt1", "_lpt1"},
      {"--a--b..", "a-b"},
      {"ключ", ""},
      {QString(250, 'a') + "-x", QString(200, 'a')},
      {QString(199, 'a') + "-b", QString(199, 'a')},  // cut at 200 leaves a trailing "-"
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FileUtil::sanitizeFileName(in), out) << in.toStdString();
  // The reserved check looks at the name before its extension, so nul.txt is reserved but .con,
  // whose stem is empty, is not.
  EXPECT_TRUE(FileUtil::isReservedFileName("nul.txt"));
  EXPECT_FALSE(FileUtil::isReservedFileName(".con"));
}

// The secure flag makes the file 0600 and each directory it creates 0700. A second write replaces
// the content and leaves no temporary sibling. Without the flag the file only has to be owner
// readable and writable, since the umask decides the rest.
TEST(FileUtilWrite, SecureWriteIsOwnerOnlyAndReplacesAtomically) {
  HomeOverride home;
  const QString path = home.file("a/b/secret.json");
  FileUtil::writeFile(path, "one", true);
  EXPECT_EQ(readTextFile(path), "one");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(home.file("a/b")), 0700u);  // directories it made are owner-only too
  FileUtil::writeFile(path, "two ✓", true);
  EXPECT_EQ(readTextFile(path), "two ✓");
  EXPECT_TRUE(tmpLeftovers(home.file("a/b")).isEmpty());

  const QString plain = home.file("plain.txt");
  FileUtil::writeFile(plain, "x");
  EXPECT_EQ(modeOf(plain) & 0600u, 0600u);
}

// Makes every write of this process larger than `limit` bytes fail with EFBIG, which also
// stops root (permission bits do not).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    // SIGXFSZ is ignored so that passing the limit makes write fail with EFBIG instead of the
    // signal's default action ending the test process.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard limit stays as it was, so the destructor can raise
    // the soft limit back.
    rlimit lim = m_old;
    lim.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  // The limit is restored before the old handler, so no write can pass the lowered limit while
  // SIGXFSZ has its default action.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }

 private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = nullptr;
};

// In both cases the write fails while the target already exists. The 1024-byte limit stops the
// 4096-byte data, and a 0555 directory stops the temporary file from being created. writeFile must
// throw write_failed naming the target, keep the old content and leave no partial temporary.
TEST(FileUtilWrite, FailedWriteKeepsOldFileAndLeavesNoTemporary) {
  HomeOverride home;
  const QString dir = home.file("d");
  const QString path = dir + "/app.json";
  writeTextFile(path, "old content");
  const QString big(4096, 'n');

  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> restore;
    bool skipAsRoot;
  };
  std::unique_ptr<FileSizeLimit> limit;
  const std::vector<Case> cases = {
      {"disk refuses the data (file size limit)", [&] { limit = std::make_unique<FileSizeLimit>(1024); },
       [&] { limit.reset(); }, false},
      {"read-only directory", [&] { ::chmod(QFile::encodeName(dir).constData(), 0555); },
       [&] { ::chmod(QFile::encodeName(dir).constData(), 0755); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.skipAsRoot && ::geteuid() == 0) continue;  // root writes through permission bits
    c.arrange();
    bool raised = false;
    try {
      FileUtil::writeFile(path, big, true);
    } catch (const AppException& e) {
      raised = true;
      EXPECT_EQ(e.code(), "app.file.write_failed");
      EXPECT_EQ(jsonText(e.data()["file"]), path);
    }
    // Restores before the checks, so reading the file and listing the directory are not blocked by
    // the limit or the permissions.
    c.restore();
    EXPECT_TRUE(raised);
    EXPECT_EQ(readTextFile(path), "old content");
    EXPECT_TRUE(tmpLeftovers(dir).isEmpty()) << tmpLeftovers(dir).join(',').toStdString();
  }
}

// A path whose ancestor is a regular file fails in both the synchronous and the background form,
// and the blocking file keeps its content.
TEST(FileUtilWrite, ParentThatIsAFileFailsWithoutCreatingAnything) {
  HomeOverride home;
  writeTextFile(home.file("blocker"), "i am a file");
  EXPECT_THROW(FileUtil::writeFile(home.file("blocker/sub/app.json"), "x"), AppException);
  const Result r = test::await(FileUtil::writeFileInBackground(home.file("blocker/app.json"), "x", true));
  EXPECT_EQ(r.code, "app.file.write_failed");
  EXPECT_FALSE(r.getText("cause").isEmpty());
  EXPECT_EQ(readTextFile(home.file("blocker")), "i am a file");
}

// Directories that already exist on the path to the target are tightened to 0700 by a secure
// write. resetForTest runs first so that earlier tests do not affect the result.
TEST(FileUtilWrite, BackgroundSecureWriteMakesExistingDirectoriesOwnerOnly) {
  HomeOverride home;
  SecurePerms::resetForTest();
  QDir().mkpath(home.file(".pylon/app/config"));
  ::chmod(QFile::encodeName(home.file(".pylon")).constData(), 0755);
  ::chmod(QFile::encodeName(home.file(".pylon/app/config")).constData(), 0755);
  const QString path = home.file(".pylon/app/config/app.json");
  const Result r = test::await(FileUtil::writeFileInBackground(path, "{}", true));
  ASSERT_TRUE(r.success) << r.toString().toStdString();
  EXPECT_EQ(r.code, "app.file.written");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(home.file(".pylon/app/config")), 0700u);
  EXPECT_EQ(modeOf(home.file(".pylon")), 0700u);
}

// Declared here because the sweep test below uses it before its definition.
void setMtime(const QString& path, const QDateTime& when);

// A folder the user names for the run keeps its mode (it may be shared on purpose); only the
// folders the program makes are owner-only.
TEST(FileUtilWrite, SecureWriteLeavesAUserNamedFolderAsItIs) {
  HomeOverride home;
  SecurePerms::resetForTest();
  const QString shared = home.file("shared");
  QDir().mkpath(shared);
  ::chmod(QFile::encodeName(shared).constData(), 01777);
  ASSERT_TRUE(test::await(FileUtil::writeFileInBackground(shared + "/app.json", "{}", true)).success);
  ASSERT_TRUE(test::await(FileUtil::writeFileInBackground(shared + "/made/here/app.json", "{}", true)).success);
  struct stat st {};
  ::stat(QFile::encodeName(shared).constData(), &st);
  // The 01777 folder keeps its full mode, sticky bit included, while made and made/here, which the
  // write created, become 0700.
  EXPECT_EQ(st.st_mode & 07777, 01777u);
  EXPECT_EQ(modeOf(shared + "/made"), 0700u);
  EXPECT_EQ(modeOf(shared + "/made/here"), 0700u);
  EXPECT_EQ(modeOf(shared + "/app.json"), 0600u);
}

// Temporary files of writes that were killed are swept; those of a live writer stay.
TEST(FileUtilWrite, SweepRemovesOnlyTempFilesWhoseWriterIsGone) {
  HomeOverride home;
  const QString target = home.file("cfg/app.json");
  QProcess ended;
  ended.start("true");
  ASSERT_TRUE(ended.waitForFinished());
  // The pid of a process that has already exited marks a temp file whose writer is gone; 999999 is
  // used if no pid was reported.
  const qint64 gone = ended.processId() > 0 ? ended.processId() : 999999;
  QProcess alive;
  alive.start("sleep", {"30"});
  ASSERT_TRUE(alive.waitForStarted());
  const QString live = target + QStringLiteral(".tmp.%1.1").arg(alive.processId());
  const QString own = target + QStringLiteral(".tmp.%1.2").arg(::getpid());
  const QString dead = target + QStringLiteral(".tmp.%1.3").arg(gone);
  // Names without a pid part are judged by modification time instead. The fresh one stays, and the
  // one set an hour back below is removed.
  const QString oldStyleFresh = target + ".tmp.1700000000000000";
  const QString oldStyleStale = target + ".tmp.1600000000000000";
  const QString other = home.file("cfg/other.json.tmp.1.1");
  for (const QString& f : {live, own, dead, oldStyleFresh, oldStyleStale, other}) writeTextFile(f, "partial");
  setMtime(oldStyleStale, QDateTime::currentDateTime().addSecs(-3600));

  // Exactly two go: the dead writer's file and the hour-old one. The live writer's, this process's
  // own and the file of another target are kept.
  EXPECT_EQ(FileUtil::sweepAbandonedTempFiles(target), 2);
  for (const QString& f : {live, own, oldStyleFresh, other}) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
  for (const QString& f : {dead, oldStyleStale}) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
  alive.kill();
  alive.waitForFinished();
}

void setMtime(const QString& path, const QDateTime& when) {
  // lutimes sets the access and modification times of a symlink itself rather than its target.
  // Both times get the same whole second.
  timeval times[2];
  times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
  times[0].tv_usec = times[1].tv_usec = 0;
  ::lutimes(QFile::encodeName(path).constData(), times);
}

TEST(FileUtilScratch, SweepDeletesOnlyWeekOldPrefixedEntries) {
  HomeOverride home;
  const QDateTime now(QDate(2025, 3, 7), QTime(12, 0));
  Clock::set([now] { return now; });
  const QString tmp = home.file(".pylon/tmp");
  const QString old = writeTextFile(tmp + "/zzz_pylon_tmp_old", "x");
  const QString fresh = writeTextFile(tmp + "/zzz_pylon_tmp_fresh", "x");
  const QString foreign = writeTextFile(tmp + "/keep_me", "x");
  const QString oldDir = tmp + "/zzz_pylon_tmp_dir";
  writeTextFile(oldDir + "/inner/file", "x");
  // An entry counts as old at seven days or more. old, at exactly seven days, and the directory,
  // at eight, are removed with their contents. fresh, an hour short of seven days, stays. keep_me
  // lacks the zzz_pylon_tmp_ prefix, so its age does not matter.
  setMtime(old, now.addDays(-7));
  setMtime(fresh, now.addDays(-7).addSecs(3600));
  setMtime(foreign, now.addDays(-30));
  setMtime(oldDir, now.addDays(-8));

  const Result r = FileUtil::cleanupTmpDir();
  EXPECT_EQ(r.code, "app.file.tmp_swept");
  EXPECT_EQ(r.get("removed"), 2);
  EXPECT_EQ(r.getText("dir"), tmp);
  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_FALSE(QFileInfo::exists(oldDir));
  EXPECT_TRUE(QFileInfo::exists(fresh));
  EXPECT_TRUE(QFileInfo::exists(foreign));

  // A missing directory gets its own skipped code rather than an error.
  EXPECT_EQ(FileUtil::sweepStaleEntries(home.file("missing")).code, "app.file.tmp_skipped");
  // Names from buildTmpFileName carry the prefix the sweep looks for, so such files are later
  // swept.
  EXPECT_TRUE(FileUtil::buildTmpFileName("dl").startsWith("zzz_pylon_tmp_dl_"));
}

TEST(FileUtilDirs, WritableProbeListingAndCopy) {
  HomeOverride home;
  // The writability probe creates and removes a zzz_ file, and a missing directory counts as not
  // writable.
  EXPECT_TRUE(FileUtil::isDirWritable(home.path()));
  EXPECT_FALSE(FileUtil::isDirWritable(home.file("nope")));
  EXPECT_TRUE(QDir(home.path()).entryList({"zzz_*"}).isEmpty());  // the probe is gone

  writeTextFile(home.file("src/a.txt"), "a");
  writeTextFile(home.file("src/sub/b.txt"), "b");
  ::symlink("a.txt", QFile::encodeName(home.file("src/link")).constData());
  // Only a.txt starts with a, and a missing directory gives an empty list.
  EXPECT_EQ(FileUtil::listEntriesWithPrefix(home.file("src"), "a").size(), 1);
  EXPECT_TRUE(FileUtil::listEntriesWithPrefix(home.file("none"), "a").isEmpty());

  // copyDirTree recurses into sub and copies the symlink as a link rather than the file it points
  // at.
  const Result r = test::await(FileUtil::copyDirTree(home.file("src"), home.file("dst")));
  ASSERT_TRUE(r.success) << r.toString().toStdString();
  EXPECT_EQ(r.code, "app.file.copied");
  EXPECT_EQ(readTextFile(home.file("dst/sub/b.txt")), "b");
  EXPECT_TRUE(QFileInfo(home.file("dst/link")).isSymLink());
}

TEST(FileUtilDigest, Sha256SyncAsyncAndVerify) {
  HomeOverride home;
  const QString abc = writeTextFile(home.file("abc"), "abc");
  const QString digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // A missing file hashes to empty text instead of throwing.
  EXPECT_EQ(FileUtil::computeSha256(abc), digest);
  EXPECT_EQ(FileUtil::computeSha256(home.file("missing")), "");

  // A file larger than one read buffer hashes the same on the worker as inline.
  QFile big(home.file("big"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  for (int i = 0; i < 64; ++i) big.write(QByteArray(64 * 1024, char('a' + i % 26)));
  big.close();
  // 64 blocks of 64 KiB make 4 MiB, and the worker's hash must equal the inline one.
  EXPECT_EQ(test::await(FileUtil::computeSha256Async(big.fileName())), FileUtil::computeSha256(big.fileName()));

  // The expected digest is trimmed and compared without regard to case.
  EXPECT_NO_THROW(FileUtil::verifySha256("  " + digest.toUpper() + "\n", abc));
  struct Case {
    QString expected;
    QString file;
    QString code;
  };
  // Blank expected text, an unreadable file and a wrong digest each have their own code, thrown by
  // the synchronous form and returned by the async one.
  const std::vector<Case> failures = {
      {"  ", abc, "app.file.checksum_missing"},
      {digest, home.file("missing"), "app.file.file_unreadable"},
      {QString(64, '0'), abc, "app.file.checksum_mismatch"},
  };
  for (const Case& c : failures) {
    try {
      FileUtil::verifySha256(c.expected, c.file);
      ADD_FAILURE() << "no exception for " << c.code.toStdString();
    } catch (const AppException& e) {
      EXPECT_EQ(e.code(), c.code);
    }
    EXPECT_EQ(test::await(FileUtil::verifySha256Async(c.expected, c.file)).code, c.code);
  }
  // A mismatch result carries the digest actually computed and the file path.
  const Result mismatch = test::await(FileUtil::verifySha256Async(QString(64, '0'), abc));
  EXPECT_EQ(mismatch.getText("actual"), digest);
  EXPECT_EQ(mismatch.getText("file"), abc);
  EXPECT_TRUE(test::await(FileUtil::verifySha256Async(digest, abc)).success);
}

}  // namespace
}  // namespace pylon
