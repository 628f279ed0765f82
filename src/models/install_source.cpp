/*
 * Works out how the running copy was installed by checking in a fixed order: the Snap and Flatpak
 * environment variables, then dpkg's file list for the pylon package, then the AppImage variable,
 * and finally whether installDir is a release installation. The first match wins, so a Snap
 * environment that also sets APPIMAGE still reports snap. updateCommand and managerName map the
 * three package-managed kinds to a command line and a display name, and return empty text for
 * every other kind.
 */
#include "models/install_source.h"

#include <QDir>
#include <QFile>

#include "util/app_binary_util.h"
#include "util/app_env.h"
#include "util/utils.h"

namespace pylon {
namespace {
// The environment value goes through the same string parsing as option values; an empty result
// counts as not set in detect.
QString envText(const char* name) { return Utils::parseStr(toJson(AppEnv::get(QLatin1String(name)))); }

// Whether dpkg's file list of the pylon package holds the program in `installDir`.
bool installedByDpkg(const QString& installDir, const QString& dpkgInfoDir) {
  QFile list(dpkgInfoDir + QStringLiteral("/pylon.list"));
  if (installDir.isEmpty() || !list.open(QIODevice::ReadOnly)) return false;
  // Compares whole trimmed lines against the cleaned directory plus "/pylon", so "/usr/lib/pylon/"
  // becomes "/usr/lib/pylon/pylon". A missing list file or an empty installDir gives false.
  const QByteArray program = QDir::cleanPath(installDir).toUtf8() + "/pylon";
  while (!list.atEnd()) {
    if (list.readLine().trimmed() == program) return true;
  }
  return false;
}
}  // namespace

InstallSource InstallSource::detect(const QString& installDir, const QString& dpkgInfoDir) {
  InstallSource s;
  s.installDir = installDir;
  if (!envText("SNAP").isEmpty()) {
    s.kind = QStringLiteral("snap");
    // Takes the instance name first, then the snap name, and falls back to "pylon".
    s.packageId = envText("SNAP_INSTANCE_NAME");
    if (s.packageId.isEmpty()) s.packageId = envText("SNAP_NAME");
    if (s.packageId.isEmpty()) s.packageId = QStringLiteral("pylon");
  } else if (!envText("FLATPAK_ID").isEmpty()) {
    s.kind = QStringLiteral("flatpak");
    s.packageId = envText("FLATPAK_ID");
  } else if (installedByDpkg(installDir, dpkgInfoDir)) {
    s.kind = QStringLiteral("deb");
    s.packageId = QStringLiteral("pylon");
  } else if (!envText("APPIMAGE").isEmpty()) {
    s.kind = QStringLiteral("appimage");
  } else if (!AppBinaryUtil::isReleaseInstall(installDir)) {
    s.kind = QStringLiteral("shared");
  } else {
    s.kind = QStringLiteral("standalone");
  }
  return s;
}

// Uses the resolved install directory and the default dpkg info directory.
InstallSource InstallSource::detect() { return detect(AppBinaryUtil::resolveInstallDir()); }

// Empty for appimage, shared and standalone, which have no package manager command.
QString InstallSource::updateCommand() const {
  if (kind == QLatin1String("snap")) return QStringLiteral("sudo snap refresh ") + packageId;
  if (kind == QLatin1String("flatpak")) return QStringLiteral("flatpak update ") + packageId;
  if (kind == QLatin1String("deb")) return QStringLiteral("sudo apt-get install --only-upgrade ") + packageId;
  return {};
}

QString InstallSource::managerName() const {
  if (kind == QLatin1String("snap")) return QStringLiteral("Snap");
  if (kind == QLatin1String("flatpak")) return QStringLiteral("Flatpak");
  if (kind == QLatin1String("deb")) return QStringLiteral("APT");
  return {};
}

}  // namespace pylon
