#include "util/secure_perms.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "util/app_process.h"
#include "util/file_util.h"
#include "util/logger.h"

namespace pylon {
namespace {

QSet<QString>& securedDirs() {
  static QSet<QString> dirs;
  return dirs;
}

QCoro::Task<void> runChmod(QString mode, QString path) {
  if (path.isEmpty()) co_return;
  // No braced lists in coroutine bodies (also not through default arguments): g++ 12
  // fails on their backing arrays.
  std::vector<AppArg> args;
  args.push_back(AppArg::option(mode));
  args.push_back(AppArg::value(path));
  std::vector<int> okCodes(1, 0);
  const Result r = co_await AppProcess::run(std::move(args), QStringLiteral("chmod"), AppProcess::kDefaultTimeout,
                                            std::move(okCodes));
  if (!r) Logger::error(QStringLiteral("chmod %1 failed for %2 (%3)").arg(mode, path, r.code));
}

}  // namespace

QCoro::Task<void> SecurePerms::secureDir(QString dir) { return runChmod(QStringLiteral("700"), std::move(dir)); }
QCoro::Task<void> SecurePerms::secureFile(QString file) { return runChmod(QStringLiteral("600"), std::move(file)); }
QCoro::Task<void> SecurePerms::setPublicFile(QString file) { return runChmod(QStringLiteral("644"), std::move(file)); }

QCoro::Task<void> SecurePerms::secureDirOnce(QString dir) {
  if (dir.isEmpty() || securedDirs().contains(dir) || !QFileInfo(dir).isDir()) co_return;
  // Marked before chmod finishes, so overlapping secure writes change the mode once.
  securedDirs().insert(dir);
  co_await secureDir(dir);
}

QCoro::Task<void> SecurePerms::secureTree(QString dir) {
  // Only the program's own folder and what lies inside it are made private here. A folder the
  // user named for the run (--app-config-dir, a base directory elsewhere) keeps the mode the
  // user gave it, which may be shared on purpose; the folders the program creates on the way
  // are owner-only from the start (FileUtil::makePrivateDirs).
  const QString home = FileUtil::resolveHomeDir();
  if (home.isEmpty()) co_return;
  const QString own = home + QStringLiteral("/.pylon");
  if (dir == own || dir.startsWith(own + '/')) co_await secureDirOnce(dir);
  co_await secureDirOnce(own);
}

void SecurePerms::resetForTest() { securedDirs().clear(); }

}  // namespace pylon
