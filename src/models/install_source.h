#pragma once

#include <QString>

namespace pylon {

// How the running copy was installed. Snap, Flatpak and Debian package copies are managed by
// their package manager; a copy outside a release installation directory (a system directory, a build tree)
// is "shared" and is never replaced either.
struct InstallSource {
  QString kind;  // "snap", "flatpak", "deb", "appimage", "shared" or "standalone"
  QString packageId;
  QString installDir;

  // Reads the environment; installDir decides between "standalone" and "shared".
  // `dpkgInfoDir` is where dpkg lists the files of each installed package.
  static InstallSource detect(const QString& installDir, const QString& dpkgInfoDir = QStringLiteral("/var/lib/dpkg/info"));
  static InstallSource detect();

  bool isManaged() const {
    return kind == QLatin1String("snap") || kind == QLatin1String("flatpak") || kind == QLatin1String("deb");
  }
  bool isShared() const { return kind == QLatin1String("shared"); }
  QString updateCommand() const;
  QString managerName() const;
};

}  // namespace pylon
