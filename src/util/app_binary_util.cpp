/*
 * Finds where the running program is installed and searches a tree for the program file. The
 * system key decides both how deep the bundle goes and what the file is called. resolveInstallDir
 * feeds the canonical executable path through installDirFor, and findExecutableFile walks a
 * directory for a regular file whose name comes from executableName.
 */
#include "util/app_binary_util.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

#include "config.h"

namespace pylon::AppBinaryUtil {

QString installDirFor(const QString& executablePath, const QString& osKey) {
  // Pylon.app/Contents/MacOS/pylon is installed as Pylon.app; elsewhere the program's folder.
  QString dir = executablePath;
  // On macOS three components are stripped, so "/Applications/Pylon.app/Contents/MacOS/pylon"
  // loses pylon, MacOS and Contents and leaves "/Applications/Pylon.app"; elsewhere only the file
  // name goes.
  const int levels = osKey == QLatin1String("macos") ? 3 : 1;
  for (int i = 0; i < levels; ++i) {
    const qsizetype slash = dir.lastIndexOf('/');
    // A slash at index 0, or no slash at all, yields "/", so the result is never empty; "/pylon"
    // becomes "/".
    dir = slash > 0 ? dir.left(slash) : QStringLiteral("/");
  }
  return dir;
}

QString resolveInstallDir() {
  // canonicalFilePath resolves links, so a program started through a symbolic link reports the
  // real file's directory; it gives an empty string if the file no longer exists.
  const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  return installDirFor(exe, AppConfig::resolveOsKey());
}

QString executableName(const QString& osKey) {
  return osKey == QLatin1String("windows") ? QStringLiteral("pylon.exe") : QStringLiteral("pylon");
}

QString findExecutableFile(const QString& dir, const QString& osKey) {
  if (!QFileInfo(dir).isDir()) return {};
  const QString name = executableName(osKey);
  QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    // Links are skipped rather than followed, so a link named like the program is not returned;
    // directories are listed only so the iterator descends into them.
    if (info.isSymLink() || !info.isFile()) continue;
    if (info.fileName() == name) return path;
  }
  return {};
}

QString findExecutableFile(const QString& dir) { return findExecutableFile(dir, AppConfig::resolveOsKey()); }

bool isReleaseInstall(const QString& dir) {
  const QFileInfo marker(dir + '/' + QLatin1String(kInstallMarker));
  // A symbolic link carrying the marker's name does not count as the marker.
  return marker.isFile() && !marker.isSymLink();
}

}  // namespace pylon::AppBinaryUtil
