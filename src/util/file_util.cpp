/*
 * Locates the program's directories, reads files, writes them atomically, sweeps leftover
 * temporary and scratch entries, copies directory trees with the platform's own tool, and computes
 * and checks SHA-256 digests. The path resolvers build on one another: resolveAppHomeDir feeds the
 * state, keys, logs and tmp directories, and an empty base turns every derived path empty through
 * under(). writeBytes does the real write, writeFile and writeFileInBackground go through it, and
 * sweepAbandonedTempFiles parses the "<target>.tmp.<pid>.<stamp>" names that openTempFile gives
 * its files. The digest checks hash with computeSha256 and then raise or return through
 * checkDigest.
 */
#include "util/file_util.h"

#include "util/shell_quote.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "config.h"
#include "util/app_env.h"
#include "util/app_process.h"
#include "util/clock.h"
#include "util/logger.h"
#include "util/secure_perms.h"
#include "util/utils.h"

namespace pylon {

// ---- Paths -----------------------------------------------------------------------------------

QString FileUtil::resolveHomeDir() {
  return AppEnv::get(QStringList{QStringLiteral("HOME"), QStringLiteral("USERPROFILE")});
}

QStringList FileUtil::escapeShellArgs(const QStringList& args) {
#ifdef Q_OS_WIN
  QStringList quoted;
  for (const QString& a : args) quoted << ShellQuote::quote(ShellDialect::windowsArgv, a);
  return quoted;
#else
  return args;
#endif
}

QString FileUtil::expandHomeDir(const QString& path) {
  const QString p = path.trimmed();
  if (p.isEmpty()) return p;
  // Each token is cut by its exact length (5 for "$HOME", 6 for "{HOME}", 1 for "~"), so "~/logs"
  // with home "/home/u" gives "/home/u/logs".
  if (p.startsWith(QLatin1String("$HOME"))) return resolveHomeDir() + p.mid(5);
  if (p.startsWith(QLatin1String("{HOME}"))) return resolveHomeDir() + p.mid(6);
  if (p.startsWith('~')) return resolveHomeDir() + p.mid(1);
  return p;
}

QString FileUtil::resolveDir(const QString& path) {
  QString p = expandHomeDir(path);
  if (p.isEmpty()) return p;
  // Home expansion runs before the template fill, so a value such as "~/logs/{yyyy}" gets both the
  // home directory and the date token.
  p = Utils::fillTemplate(p, Utils::buildContextVars());
  while (p.endsWith('/')) p.chop(1);
  return p;
}

QString FileUtil::envOverrideDir(const QString& name) {
  const QString value = AppEnv::get(name);
  // An empty result lets each caller fall back to its default location.
  return value.isEmpty() ? QString() : resolveDir(value);
}

namespace {
// An empty parent stays empty instead of becoming a root-relative path such as "/app", so a
// missing home propagates as "nowhere".
QString under(const QString& dir, const char* child) {
  return dir.isEmpty() ? QString() : dir + QLatin1String(child);
}
}  // namespace

QString FileUtil::resolveAppHomeDir() {
  // The override wins outright; home/.pylon is consulted only without it.
  const QString over = envOverrideDir(QStringLiteral("PYLON_APP_BASE_DIR"));
  if (!over.isEmpty()) return over;
  const QString home = resolveHomeDir();
  return home.isEmpty() ? QString() : resolveDir(home + QStringLiteral("/.pylon"));
}

QString FileUtil::resolveAppStateDir() { return under(resolveAppHomeDir(), "/app"); }

QString FileUtil::resolveConfigDir() {
  const QString over = envOverrideDir(QStringLiteral("PYLON_APP_CONFIG_DIR"));
  // The config override is independent of the base override: with only PYLON_APP_BASE_DIR set, the
  // config still lands under base/app/config.
  return over.isEmpty() ? under(resolveAppStateDir(), "/config") : over;
}

QString FileUtil::resolveAppConfigFile() { return under(resolveConfigDir(), "/app.json"); }
QString FileUtil::resolveKeysDir() { return under(resolveAppHomeDir(), "/keys"); }
QString FileUtil::resolveLogsBaseDir() { return under(resolveAppHomeDir(), "/logs"); }

QString FileUtil::resolveTmpDir() {
  const QString over = envOverrideDir(QStringLiteral("PYLON_APP_TMP_DIR"));
  return over.isEmpty() ? under(resolveAppHomeDir(), "/tmp") : over;
}

QString FileUtil::resolveSshDir() { return under(resolveHomeDir(), "/.ssh"); }

QString FileUtil::toPortableFsEntry(const QString& path) {
  const QString p = path.trimmed();
  if (p.isEmpty()) return p;
  const QString home = resolveHomeDir();
  if (home.isEmpty()) return p;
  if (p == home) return QStringLiteral("$HOME");
  // Home must be followed by a separator, so with home "/home/u" the path "/home/u2/x" stays
  // unchanged while "/home/u/x" becomes "$HOME/x"; a backslash counts too, for Windows paths.
  if (p.startsWith(home) && p.size() > home.size() && (p[home.size()] == '/' || p[home.size()] == '\\')) {
    return QStringLiteral("$HOME") + p.mid(home.size());
  }
  return p;
}

QString FileUtil::baseName(const QString& path) {
  const QString p = path.trimmed();
  // Only '/' splits the path; a name without one is returned whole.
  const qsizetype slash = p.lastIndexOf('/');
  return slash < 0 ? p : p.mid(slash + 1);
}

QString FileUtil::getParentDir(const QString& path, int count) {
  QString p = path;
  // Each pass takes QFileInfo::path, so "/a/b/c" with count 2 gives "/a".
  for (int i = 0; i < count; ++i) p = QFileInfo(p).path();
  return p;
}

QString FileUtil::buildTmpFileName(const QString& name) {
  // The kTmpPrefix start is what sweepStaleEntries later matches, and the microsecond stamp keeps
  // repeated names apart.
  return QLatin1String(kTmpPrefix) + name + QLatin1Char('_') + QString::number(Clock::nowMicros());
}

// ---- Reading -------------------------------------------------------------------------------

std::optional<QByteArray> FileUtil::readFile(const QString& path, QString& error) {
  // A directory is refused up front with its own message rather than whatever opening or reading
  // it would report.
  if (QFileInfo(path).isDir()) {
    error = QStringLiteral("is a directory");
    return std::nullopt;
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    error = f.errorString();
    return std::nullopt;
  }
  QByteArray bytes = f.readAll();
  // readAll gives no failure signal of its own, so the device error is checked afterwards; a
  // partial read is never returned.
  if (f.error() != QFileDevice::NoError) {
    error = f.errorString();
    return std::nullopt;
  }
  return bytes;
}

// ---- Writing -------------------------------------------------------------------------------

namespace {

[[noreturn]] void raiseWriteFailed(const QString& path, const QString& cause) {
  throw AppException(QStringLiteral("app.file.write_failed"),
                     Json{{"file", path.toStdString()}, {"cause", cause.toStdString()}});
}

#ifndef Q_OS_WIN
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }
#endif

// Creates the directory and its missing ancestors; new ones are owner-only for secure writes.
void makeDirs(const QString& dir, bool secure, const QString& target) {
  // An existing directory returns at once, so its mode is never touched.
  if (QFileInfo(dir).isDir()) return;
#ifdef Q_OS_WIN
  (void)secure;
  if (!QDir().mkpath(dir)) raiseWriteFailed(target, QStringLiteral("cannot create directory ") + dir);
#else
  const QString parent = QFileInfo(dir).path();
  // Ancestors are made first, from the top down; the recursion stops where path() returns its
  // input, as for "/" or ".".
  if (parent != dir) makeDirs(parent, secure, target);
  const QByteArray native = QFile::encodeName(dir);
  // EEXIST is tolerated because another process may create the directory between the isDir check
  // and mkdir; the check below catches a file standing in its place. Non-secure directories ask
  // for 0777 and let the umask narrow it.
  if (::mkdir(native.constData(), secure ? 0700 : 0777) != 0 && errno != EEXIST) {
    raiseWriteFailed(target, QStringLiteral("cannot create directory %1: %2").arg(dir, errnoText()));
  }
  if (!QFileInfo(dir).isDir()) raiseWriteFailed(target, QStringLiteral("not a directory: ") + dir);
#endif
}

}  // namespace

bool FileUtil::makePrivateDirs(const QString& dir) {
  try {
    makeDirs(dir, true, dir);
    return true;
  } catch (const AppException&) {
    return false;
  }
}

namespace {

#ifndef Q_OS_WIN
bool syncFd(int fd) {
#ifdef Q_OS_MACOS
  // fsync on macOS does not reach the platter; F_FULLFSYNC does.
  if (::fcntl(fd, F_FULLFSYNC) == 0) return true;
#endif
  // When F_FULLFSYNC fails, plain fsync is tried instead.
  return ::fsync(fd) == 0;
}

bool writeAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  // write may take fewer bytes than asked, so the loop advances by what it took; an interrupted
  // call (EINTR) is retried, and any other error returns false with errno set for the caller's
  // message.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

// Opens a new temporary file beside the target. O_EXCL: two writers never share one.
int openTempFile(const QString& path, bool secure, QString& tmpPath) {
  qint64 stamp = Clock::nowMicros();
  // Up to 100 names are tried, bumping the stamp on each collision; any error other than EEXIST
  // returns at once with errno intact.
  for (int attempt = 0; attempt < 100; ++attempt, ++stamp) {
    // The writer's process id is in the name: a later start can tell a file whose writer was
    // killed from one that a running copy is writing right now.
    tmpPath = path + QStringLiteral(".tmp.%1.%2").arg(::getpid()).arg(stamp);
    const QByteArray native = QFile::encodeName(tmpPath);
    // O_CLOEXEC keeps the descriptor out of child processes started while the write is open.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secure ? 0600 : 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  // After 100 collisions errno is set so the caller's message names the cause.
  errno = EEXIST;
  return -1;
}
#endif

}  // namespace

void FileUtil::writeFile(const QString& path, const QString& text, bool secure) {
  writeBytes(path, text.toUtf8(), secure);
}

void FileUtil::writeBytes(const QString& path, const QByteArray& bytes, bool secure) {
  // An empty path is refused before any directory or temporary file is made.
  if (path.isEmpty()) raiseWriteFailed(path, QStringLiteral("empty path"));
#ifdef Q_OS_WIN
  makeDirs(QFileInfo(path).path(), secure, path);
  // QSaveFile writes to its own temporary file and replaces the target on commit; the secure flag
  // has no effect on this branch.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    raiseWriteFailed(path, f.errorString());
  }
  (void)secure;
#else
  const QString dir = QFileInfo(path).path();
  // Parent directories are made first; a secure write makes the new ones 0700.
  makeDirs(dir, secure, path);

  QString tmpPath;
  const int fd = openTempFile(path, secure, tmpPath);
  if (fd < 0) raiseWriteFailed(path, QStringLiteral("cannot create %1: %2").arg(tmpPath, errnoText()));

  // failure keeps the first error: later steps are skipped once it is set, but close still runs so
  // the descriptor is released either way.
  QString failure;
  // The umask cannot widen the mode, but it could narrow it below 600; set it exactly.
  if (secure && ::fchmod(fd, 0600) != 0) failure = QStringLiteral("chmod: ") + errnoText();
  if (failure.isEmpty() && !writeAll(fd, bytes)) failure = QStringLiteral("write: ") + errnoText();
  // The data must be on disk before the rename makes it the file: otherwise a crash could
  // leave the new name pointing at an empty or partial file.
  if (failure.isEmpty() && !syncFd(fd)) failure = QStringLiteral("fsync: ") + errnoText();
  if (::close(fd) != 0 && failure.isEmpty()) failure = QStringLiteral("close: ") + errnoText();
  const QByteArray nativeTmp = QFile::encodeName(tmpPath);
  if (failure.isEmpty() && ::rename(nativeTmp.constData(), QFile::encodeName(path).constData()) != 0) {
    failure = QStringLiteral("rename: ") + errnoText();
  }
  // On any failure the temporary file is unlinked; after a failed rename the target still holds
  // its old content.
  if (!failure.isEmpty()) {
    ::unlink(nativeTmp.constData());
    raiseWriteFailed(path, failure);
  }
  // Make the rename itself durable. Some file systems cannot sync a directory; the file is
  // in place either way, so this is best effort.
  const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
#endif
}

// Parameters are taken by value because the coroutine suspends and the caller's strings may be
// gone when it resumes.
QCoro::Task<Result> FileUtil::writeFileInBackground(QString path, QString text, bool secure) {
  if (secure && !path.isEmpty()) {
    const QString dir = QFileInfo(path).path();
    try {
      // The directory is made here, before the worker starts, so a failure returns its cause
      // without starting the write.
      makeDirs(dir, true, path);
    } catch (const AppException& e) {
      co_return Result::error(e.code(), {.cause = jsonText(e.data().value("cause", Json()))});
    }
    co_await SecurePerms::secureTree(dir);
  }
  // The future is a named local: g++ 12 destroys temporaries of a co_await expression
  // (here the lambda's captures) twice.
  const QByteArray bytes = text.toUtf8();
  // The worker catches the write's exception itself and hands back the cause as text; an empty
  // text means success.
  QFuture<QString> done = QtConcurrent::run([path, bytes, secure]() -> QString {
    try {
      writeBytes(path, bytes, secure);
      return {};
    } catch (const AppException& e) {
      return jsonText(e.data().value("cause", Json("write failed")));
    }
  });
  const QString cause = co_await done;
  if (!cause.isEmpty()) co_return Result::error(QStringLiteral("app.file.write_failed"), {.cause = cause});
  co_return Result::ok(QStringLiteral("app.file.written"));
}

// ---- Listing and deleting --------------------------------------------------------------------

int FileUtil::sweepAbandonedTempFiles(const QString& path) {
  if (path.isEmpty()) return 0;
  // The prefix matches openTempFile's names: for "app.json", the file "app.json.tmp.4242.17"
  // splits into ["4242", "17"] after it.
  const QString prefix = baseName(path) + QStringLiteral(".tmp.");
  QStringList abandoned;
  for (const QString& entry : listEntriesWithPrefix(QFileInfo(path).path(), prefix)) {
    const QStringList parts = baseName(entry).mid(prefix.size()).split('.');
    bool isPid = false;
    // Only a name with exactly two parts and a numeric first part counts as carrying a process id.
    const qint64 pid = parts.size() == 2 ? parts[0].toLongLong(&isPid) : 0;
    if (isPid && pid > 0) {
      // This process's own files are kept, since one of its writes may be in progress; so are
      // those of any live process.
      if (pid != QCoreApplication::applicationPid() && !AppProcess::isProcessAlive(pid)) abandoned << entry;
      continue;
    }
    // Named without a process id (an earlier version): a write takes milliseconds, so one
    // untouched for a minute has no writer any more.
    if (QFileInfo(entry).lastModified().secsTo(Clock::now()) > 60) abandoned << entry;
  }
  // Deletion failures are logged, not raised; only the successes are counted.
  return deleteEntries(abandoned);
}

bool FileUtil::isDirWritable(const QString& dir) {
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) return false;
  // The probe name carries a microsecond stamp and NewOnly refuses an existing file, so no
  // existing file is overwritten.
  const QString probe = dir + QStringLiteral("/zzz_write_probe_") + QString::number(Clock::nowMicros());
  QFile f(probe);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  f.close();
  // The probe's removal is not checked; the answer rests on the create alone.
  deleteEntries({probe});
  return true;
}

QStringList FileUtil::listEntriesWithPrefix(const QString& dir, const QString& prefix) {
  QStringList out;
  QDir d(dir);
  // An empty dir is rejected explicitly because QDir with an empty path means the working
  // directory.
  if (dir.isEmpty() || !d.exists()) return out;
  const auto entries = d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                       QDir::Name);
  for (const QFileInfo& info : entries) {
    // Hidden and system entries are included, sorted by name, and returned as dir + "/" + name.
    if (info.fileName().startsWith(prefix)) out << dir + QLatin1Char('/') + info.fileName();
  }
  return out;
}

int FileUtil::deleteEntries(const QStringList& entries) {
  int deleted = 0;
  for (const QString& entry : entries) {
    const QFileInfo info(entry);
    bool ok = false;
    QString why;
    // A symlink to a directory is removed as a link rather than recursed into, so its target's
    // contents are kept.
    if (info.isDir() && !info.isSymLink()) {
      ok = QDir(entry).removeRecursively();
      why = QStringLiteral("cannot remove directory");
    } else {
      QFile f(entry);
      ok = f.remove();
      why = f.errorString();
    }
    if (ok) {
      ++deleted;
    } else {
      // A failure is logged and the loop goes on with the next entry.
      Logger::error(QStringLiteral("could not delete %1: %2").arg(baseName(entry), why));
    }
  }
  return deleted;
}

Result FileUtil::cleanupTmpDir() {
  const QString dir = resolveTmpDir();
  // No scratch directory means nothing to sweep, which counts as success.
  if (dir.isEmpty()) return Result::ok(QStringLiteral("app.file.tmp_skipped"));
  return sweepStaleEntries(dir);
}

Result FileUtil::sweepStaleEntries(const QString& dir) {
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) return Result::ok(QStringLiteral("app.file.tmp_skipped"));
  // Entries modified exactly 7 days ago or earlier are marked: one touched 8 days ago goes, one
  // touched 6 days ago stays.
  const qint64 cutoff = Clock::now().addDays(-7).toSecsSinceEpoch();
  QStringList marked;
  for (const QString& entry : listEntriesWithPrefix(dir, QLatin1String(kTmpPrefix))) {
#ifdef Q_OS_WIN
    const QFileInfo info(entry);
    if (!info.exists()) {
      Logger::error(QStringLiteral("could not stat tmp entry %1: not found").arg(baseName(entry)));
      continue;
    }
    const qint64 mtime = info.lastModified().toSecsSinceEpoch();
#else
    // lstat reads a symlink's own time, not its target's.
    struct stat st {};
    if (::lstat(QFile::encodeName(entry).constData(), &st) != 0) {
      Logger::error(QStringLiteral("could not stat tmp entry %1: %2").arg(baseName(entry), errnoText()));
      continue;
    }
    const qint64 mtime = qint64(st.st_mtime);
#endif
    if (mtime <= cutoff) marked << entry;
  }
  const int removed = deleteEntries(marked);
  return Result::ok(QStringLiteral("app.file.tmp_swept"), Json{{"removed", removed}, {"dir", dir.toStdString()}});
}

QCoro::Task<Result> FileUtil::copyDirTree(QString source, QString target) {
  const QString os = AppConfig::resolveOsKey();
  QString program;
  std::vector<AppArg> args;
  std::vector<int> okCodes{0};
  if (os == QLatin1String("macos")) {
    program = QStringLiteral("ditto");
    args = {AppArg::value(source), AppArg::value(target)};
  } else if (os == QLatin1String("linux")) {
    program = QStringLiteral("cp");
    // The "/." suffix copies the contents of source into target instead of nesting source as a
    // subdirectory.
    args = {AppArg::option(QStringLiteral("-a")), AppArg::value(source + QStringLiteral("/.")), AppArg::value(target)};
  } else if (os == QLatin1String("windows")) {
    program = QStringLiteral("robocopy");
    args = {AppArg::value(source), AppArg::value(target)};
    // /E includes subdirectories, empty ones too, /COPY:DAT copies data, attributes and
    // timestamps, and the /N flags silence the file, directory, header and summary output.
    for (const char* flag : {"/E", "/COPY:DAT", "/NFL", "/NDL", "/NJH", "/NJS"}) {
      args.push_back(AppArg::option(QString::fromLatin1(flag)));
    }
    // robocopy reports success with exit codes below 8, each bit saying what was copied or found
    // extra; 8 and above mean failure.
    okCodes = {0, 1, 2, 3, 4, 5, 6, 7};
  } else {
    co_return Result::error(QStringLiteral("app.file.copy_unsupported"), {.data = Json{{"os", os.toStdString()}}});
  }
  Result r = co_await AppProcess::run(std::move(args), program, std::chrono::seconds(600), okCodes);
  if (!r) {
    Logger::error(QStringLiteral("copy tree failed: ") + r.code);
    co_return r;
  }
  co_return Result::ok(QStringLiteral("app.file.copied"),
                       Json{{"source", source.toStdString()}, {"target", target.toStdString()}});
}

// ---- Names and digests -----------------------------------------------------------------------

QString FileUtil::sanitizeFileName(const QString& name) {
  static const QRegularExpression outside(QStringLiteral(R"([^A-Za-z\d._\-]+)"));
  static const QRegularExpression dashes(QStringLiteral("-{2,}"));
  static const QRegularExpression edges(QStringLiteral(R"(^[.\-]+|[.\-]+$)"));
  QString s = name;
  // Runs of disallowed characters collapse to one dash, then dash runs, then the edges: "..a  b--"
  // becomes "..a-b--", then "..a-b-", then "a-b".
  s.replace(outside, QStringLiteral("-"));
  s.replace(dashes, QStringLiteral("-"));
  s.remove(edges);
  // After the cut to 200 characters the edges are stripped again, since the cut may end on a dot
  // or dash.
  if (s.size() > 200) {
    s = s.left(200);
    s.remove(edges);
  }
  if (s.isEmpty()) return s;
  // A Windows device name gets a leading underscore: "con.txt" becomes "_con.txt".
  if (isReservedFileName(s)) s.prepend('_');
  return s;
}

bool FileUtil::isReservedFileName(const QString& name) {
  const qsizetype dot = name.indexOf('.');
  // The stem before the first dot is compared upper-cased, so "nul.log" and "Com1" are reserved
  // while "console" is not; a leading dot keeps the whole name as the stem.
  const QString stem = (dot > 0 ? name.left(dot) : name).toUpper();
  static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"));
  return reserved.match(stem).hasMatch();
}

QString FileUtil::computeSha256(const QString& file) {
  QFile f(file);
  // Directories and missing files give an empty digest, the same as an unreadable one.
  if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return {};
  // toHex gives lower-case digits, which is why checkDigest lower-cases the expected value.
  return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<QString> FileUtil::computeSha256Async(QString file) {
  QFuture<QString> digest = QtConcurrent::run([file] { return computeSha256(file); });
  co_return co_await digest;
}

namespace {
// Compares a computed digest with the expected one; raises on a mismatch or missing input.
void checkDigest(const QString& expected, const QString& actual, const QString& file) {
  // The expected digest is trimmed and lower-cased, so " ABCD " matches "abcd".
  const QString want = expected.trimmed().toLower();
  if (want.isEmpty()) throw AppException(QStringLiteral("app.file.checksum_missing"));
  if (actual.isEmpty()) {
    throw AppException(QStringLiteral("app.file.file_unreadable"), Json{{"file", file.toStdString()}});
  }
  if (want != actual) {
    throw AppException(QStringLiteral("app.file.checksum_mismatch"),
                       Json{{"expected", want.toStdString()}, {"actual", actual.toStdString()},
                            {"file", file.toStdString()}});
  }
}
}  // namespace

void FileUtil::verifySha256(const QString& expected, const QString& file) {
  // A blank expected value raises checksum_missing before the file is read at all.
  if (expected.trimmed().isEmpty()) checkDigest(expected, {}, file);
  checkDigest(expected, computeSha256(file), file);
}

QCoro::Task<Result> FileUtil::verifySha256Async(QString expected, QString file) {
  try {
    // Raised inside the try, checkDigest's exception becomes a Result instead of leaving the
    // coroutine.
    if (expected.trimmed().isEmpty()) checkDigest(expected, {}, file);
    const QString actual = co_await computeSha256Async(file);
    checkDigest(expected, actual, file);
    // The success data carries the computed digest under "value".
    co_return Result::ok({}, Json{{"value", actual.toStdString()}});
  } catch (const AppException& e) {
    co_return e.toResult();
  }
}

}  // namespace pylon
