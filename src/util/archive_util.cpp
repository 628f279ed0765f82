#include "util/archive_util.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtConcurrent>
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/lazy_library.h"
#include "util/logger.h"

namespace pylon::ArchiveUtil {

bool isSupportedArchive(const QString& path) { return path.toLower().endsWith(QLatin1String(".zip")); }

namespace {

// The entry's path relative to the target, or empty when it would leave the target.
QString safeRelativePath(const QString& entryPath) {
  if (entryPath.isEmpty() || entryPath.startsWith('/') || entryPath.startsWith('\\') ||
      (entryPath.size() > 1 && entryPath[1] == ':')) {
    return {};
  }
  const QStringList parts = QString(entryPath).replace('\\', '/').split('/', Qt::SkipEmptyParts);
  QStringList kept;
  for (const QString& part : parts) {
    if (part == QLatin1String("..")) return {};
    if (part != QLatin1String(".")) kept << part;
  }
  return kept.join('/');
}

// True when some existing directory between the target and the entry is a symbolic link:
// writing there would land wherever the link points.
bool passesThroughLink(const QString& target, const QString& relative) {
  const QStringList parts = relative.split('/');
  QString path = target;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    path += '/' + parts[i];
    const QFileInfo info(path);
    if (info.isSymLink()) return true;
    if (!info.exists()) return false;
  }
  return false;
}

QString readLink(const QString& path) {
  char buffer[4096];
  const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
  return n <= 0 || size_t(n) >= sizeof buffer ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

// Where a relative link target leads, as the system would follow it: component by component
// from the link's directory, through the links already on disk under the target. Gives false
// when the way leaves the target directory at any point (a ".." above it, an absolute link) or
// the links loop.
bool resolvesInside(const QString& target, const QString& linkDir, const QString& linkTarget) {
  if (linkTarget.isEmpty() || linkTarget.startsWith('/')) return false;
  QStringList resolved = linkDir.isEmpty() || linkDir == QLatin1String(".") ? QStringList() : linkDir.split('/');
  QStringList pending = linkTarget.split('/');
  int hops = 0;
  while (!pending.isEmpty()) {
    const QString part = pending.takeFirst();
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      if (resolved.isEmpty()) return false;
      resolved.removeLast();
      continue;
    }
    const QString path = target + '/' + (resolved + QStringList{part}).join('/');
    if (!QFileInfo(path).isSymLink()) {
      resolved << part;
      continue;
    }
    const QString next = readLink(path);
    if (++hops > 40 || next.isEmpty() || next.startsWith('/')) return false;
    pending = next.split('/') + pending;  // relative to the directory the link sits in
  }
  return true;
}

// A link is kept only when its target is relative and, following the links already written,
// stays inside the extraction directory.
bool linkStaysInside(const QString& target, const QString& relativeLinkPath, const QString& linkTarget) {
  return resolvesInside(target, QFileInfo(relativeLinkPath).path(), linkTarget);
}

// A later link can change where an earlier one leads (a link through a directory that was not
// a link yet); once everything is written, every link is checked again and those that leave
// the target are removed.
void removeEscapingLinks(const QString& target) {
  QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  QStringList escaping;
  while (it.hasNext()) {
    const QString path = it.next();
    if (!it.fileInfo().isSymLink()) continue;
    const QString relative = path.mid(target.size() + 1);
    if (!linkStaysInside(target, relative, readLink(path))) escaping << path;
  }
  for (const QString& path : escaping) {
    Logger::warning(QStringLiteral("archive link removed (leads outside the target): ") + path);
    QFile::remove(path);
  }
}

// libarchive is opened at the first extraction, not linked: only an update needs it, and the
// library with what it loads (compressors, XML) would cost every start milliseconds. Declared
// from libarchive's own headers, so each call keeps its real signature.
struct Libarchive {
  decltype(&archive_read_new) readNew = nullptr;
  decltype(&archive_read_free) readFree = nullptr;
  decltype(&archive_read_support_format_zip) supportZip = nullptr;
  decltype(&archive_read_open_filename) openFilename = nullptr;
  decltype(&archive_read_next_header) nextHeader = nullptr;
  decltype(&archive_read_data_block) dataBlock = nullptr;
  decltype(&archive_error_string) errorString = nullptr;
  decltype(&archive_entry_pathname) pathname = nullptr;
  decltype(&archive_entry_pathname_utf8) pathnameUtf8 = nullptr;
  decltype(&archive_entry_filetype) filetype = nullptr;
  decltype(&archive_entry_perm) perm = nullptr;
  decltype(&archive_entry_symlink) symlink = nullptr;
  decltype(&archive_entry_hardlink) hardlink = nullptr;

  QString error(archive* a) const { return QString::fromLocal8Bit(errorString(a)); }
};

// Null when the library or one of its functions is missing.
const Libarchive* libarchive() {
  static const std::optional<Libarchive> loaded = []() -> std::optional<Libarchive> {
#ifdef __APPLE__
    static const LazyLibrary library({"libarchive.13.dylib"});
#else
    static const LazyLibrary library({"libarchive.so.13"});
#endif
    Libarchive l;
    const bool found =
        library.bind("archive_read_new", l.readNew) && library.bind("archive_read_free", l.readFree) &&
        library.bind("archive_read_support_format_zip", l.supportZip) &&
        library.bind("archive_read_open_filename", l.openFilename) &&
        library.bind("archive_read_next_header", l.nextHeader) && library.bind("archive_read_data_block", l.dataBlock) &&
        library.bind("archive_error_string", l.errorString) && library.bind("archive_entry_pathname", l.pathname) &&
        library.bind("archive_entry_pathname_utf8", l.pathnameUtf8) &&
        library.bind("archive_entry_filetype", l.filetype) && library.bind("archive_entry_perm", l.perm) &&
        library.bind("archive_entry_symlink", l.symlink) && library.bind("archive_entry_hardlink", l.hardlink);
    if (!found) return std::nullopt;
    return l;
  }();
  return loaded ? &*loaded : nullptr;
}

// Nobody but the owner may change what the updater installs and then runs.
constexpr mode_t kNoGroupOtherWrite = 0755;

QString writeEntryData(const Libarchive& lib, archive* a, const QString& path, mode_t mode) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
  const void* buffer = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  QString error;
  for (;;) {
    const int r = lib.dataBlock(a, &buffer, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      error = lib.error(a);
      break;
    }
    if (::pwrite(fd, buffer, size, offset) != ssize_t(size)) {
      error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
      break;
    }
  }
  ::fchmod(fd, mode & kNoGroupOtherWrite);
  ::close(fd);
  return error;
}

Result extractFailed(const QString& archive, const QString& error) {
  Logger::error(QStringLiteral("archive extract failed: ") + error);
  return Result::error(QStringLiteral("app.archive.extract_failed"),
                       {.data = Json{{"file", archive.toStdString()}, {"error", error.toStdString()}}});
}

}  // namespace

Result extractNow(const QString& archivePath, const QString& targetDir) {
  if (!isSupportedArchive(archivePath)) {
    return Result::error(QStringLiteral("app.archive.unsupported_format"),
                         {.data = Json{{"file", archivePath.toStdString()}, {"expected", "zip"}}});
  }
  if (!QDir().mkpath(targetDir)) return extractFailed(archivePath, QStringLiteral("cannot create ") + targetDir);
  const QString target = QFileInfo(targetDir).canonicalFilePath();

  const Libarchive* lib = libarchive();
  if (!lib) return extractFailed(archivePath, QStringLiteral("the system's libarchive (libarchive.so.13) could not be loaded"));
  std::unique_ptr<archive, decltype(lib->readFree)> a(lib->readNew(), lib->readFree);
  lib->supportZip(a.get());
  if (lib->openFilename(a.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK) {
    return extractFailed(archivePath, lib->error(a.get()));
  }
  archive_entry* entry = nullptr;
  for (;;) {
    const int r = lib->nextHeader(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return extractFailed(archivePath, lib->error(a.get()));

    const char* utf8Name = lib->pathnameUtf8(entry);
    const QString relative = safeRelativePath(QString::fromUtf8(utf8Name ? utf8Name : lib->pathname(entry)));
    if (relative.isEmpty() || passesThroughLink(target, relative)) {
      Logger::warning(QStringLiteral("archive entry skipped (outside the target): ") +
                      QString::fromUtf8(lib->pathname(entry)));
      continue;
    }
    const QString path = target + '/' + relative;
    const mode_t type = lib->filetype(entry);
    if (type == AE_IFDIR) {
      QDir().mkpath(path);
      ::chmod(QFile::encodeName(path).constData(), (lib->perm(entry) & kNoGroupOtherWrite) | 0700);
      continue;
    }
    QDir().mkpath(QFileInfo(path).path());
    if (QFileInfo(path).isSymLink()) continue;  // never write through a link made by an earlier entry
    if (type == AE_IFLNK) {
      const QString linkTarget = QString::fromUtf8(lib->symlink(entry));
      if (!linkStaysInside(target, relative, linkTarget)) {
        Logger::warning(QStringLiteral("archive link skipped (leads outside the target): ") + relative);
        continue;
      }
      QFile::remove(path);
      ::symlink(QFile::encodeName(linkTarget).constData(), QFile::encodeName(path).constData());
      continue;
    }
    if (type != AE_IFREG || lib->hardlink(entry)) continue;  // devices, fifos, hard links
    if (const QString error = writeEntryData(*lib, a.get(), path, lib->perm(entry)); !error.isEmpty()) {
      return extractFailed(archivePath, error);
    }
  }
  removeEscapingLinks(target);
  if (QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    Logger::error(QStringLiteral("archive produced no entries: ") + archivePath);
    return Result::error(QStringLiteral("app.archive.extract_failed"),
                         {.data = Json{{"file", archivePath.toStdString()}, {"reason", "archive produced no entries"}}});
  }
  return Result::ok(QStringLiteral("app.archive.extracted"), Json{{"dir", targetDir.toStdString()}});
}

QCoro::Task<Result> extract(QString archive, QString target) {
  // Kept in a local: g++ 12 mishandles a lambda temporary inside a co_await expression.
  QFuture<Result> done = QtConcurrent::run([archive, target] { return extractNow(archive, target); });
  co_return co_await done;
}

}  // namespace pylon::ArchiveUtil
