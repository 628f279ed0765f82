#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "util/result.h"

namespace pylon {

// Where the program keeps its files and how it writes them. Resolving a directory never
// creates it; an empty path means "nowhere" and callers skip their read or write.
class FileUtil {
 public:
  static constexpr const char* kTmpPrefix = "zzz_pylon_tmp_";

  // ---- Paths -----------------------------------------------------------------------------
  // The first non-empty of HOME and USERPROFILE (overrides first); empty when neither is set.
  static QString resolveHomeDir();
  static QString resolveAppHomeDir();    // PYLON_APP_BASE_DIR, else ~/.pylon
  static QString resolveAppStateDir();   // base/app
  static QString resolveConfigDir();     // PYLON_APP_CONFIG_DIR, else state/config
  static QString resolveAppConfigFile(); // config dir/app.json
  static QString resolveKeysDir();       // base/keys
  static QString resolveLogsBaseDir();   // base/logs
  static QString resolveTmpDir();        // PYLON_APP_TMP_DIR, else base/tmp
  static QString resolveSshDir();        // home/.ssh

  // Home expansion, then {yyyy}/{mm}/{dd}/{hh}/{min}/{user} tokens, then trailing "/" removed.
  static QString resolveDir(const QString& path);
  // The variable's value through resolveDir; empty when the variable is empty or unset.
  static QString envOverrideDir(const QString& name);
  // "$HOME", "{HOME}" or "~" at the start becomes the home directory; the text is trimmed.
  static QString expandHomeDir(const QString& path);
  // Program arguments for a terminal session: quoted by the Windows rules on Windows (where a
  // program gets one command line), unchanged elsewhere.
  static QStringList escapeShellArgs(const QStringList& args);
  // The reverse, for paths that are stored: a home prefix becomes "$HOME".
  static QString toPortableFsEntry(const QString& path);
  static QString baseName(const QString& path);
  static QString getParentDir(const QString& path, int count = 1);
  static QString buildTmpFileName(const QString& name);

  // ---- Reading -----------------------------------------------------------------------------
  // The file's bytes; nothing, with the reason in `error`, when it cannot be read (a
  // directory where the file belongs counts as unreadable).
  static std::optional<QByteArray> readFile(const QString& path, QString& error);

  // ---- Writing -----------------------------------------------------------------------------
  // Atomic replace: the text goes to a temporary file beside the target, is flushed to disk,
  // and is renamed over the target (the directory is flushed after the rename). A secure
  // file is owner-only (600) from its first byte and new directories are made owner-only.
  // On any failure the temporary file is removed, the old target stays whole, and
  // AppException "app.file.write_failed" (data "file", "cause") is raised.
  static void writeFile(const QString& path, const QString& text, bool secure = false);
  static void writeBytes(const QString& path, const QByteArray& bytes, bool secure = false);
  // The same write on a worker thread; for a secure write the directory tree is first made
  // owner-only (once per run). Gives "app.file.written" or "app.file.write_failed" + cause.
  static QCoro::Task<Result> writeFileInBackground(QString path, QString text, bool secure = false);

  // Creates the directory and its missing ancestors, each new one owner-only (700). Existing
  // directories keep their mode. False when a directory cannot be made.
  static bool makePrivateDirs(const QString& dir);

  // ---- Listing and deleting ----------------------------------------------------------------
  static bool isDirWritable(const QString& dir);
  // Removes the temporary files that interrupted atomic writes of path left beside it: those
  // whose writer (the process id in the name) is gone. Gives the number removed.
  static int sweepAbandonedTempFiles(const QString& path);
  // One level, links not followed; empty when the directory does not exist.
  static QStringList listEntriesWithPrefix(const QString& dir, const QString& prefix);
  // Deletes each entry (directories recursively); gives the number deleted.
  static int deleteEntries(const QStringList& entries);
  // The scratch sweep: entries with the scratch prefix modified 7 days ago or earlier.
  static Result cleanupTmpDir();
  static Result sweepStaleEntries(const QString& dir);
  static QCoro::Task<Result> copyDirTree(QString source, QString target);

  // ---- Names and digests -------------------------------------------------------------------
  static QString sanitizeFileName(const QString& name);
  static bool isReservedFileName(const QString& name);
  // 64 lower-case hex digits; empty when the file does not exist or cannot be read.
  static QString computeSha256(const QString& file);
  // The same, computed on a worker thread so the event loop keeps running.
  static QCoro::Task<QString> computeSha256Async(QString file);
  // Raises AppException "app.file.checksum_missing", "app.file.file_unreadable" or
  // "app.file.checksum_mismatch" (data "expected", "actual", "file").
  static void verifySha256(const QString& expected, const QString& file);
  // The same check with the digest computed on a worker; failures come back as a Result.
  static QCoro::Task<Result> verifySha256Async(QString expected, QString file);
};

}  // namespace pylon
