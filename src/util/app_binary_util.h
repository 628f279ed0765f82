#pragma once

#include <QString>

namespace pylon {

// Where the running program is installed and how to find the program file in a tree.
namespace AppBinaryUtil {
// The name of the marker file that makes a directory a pylon installation. Only such a
// directory is ever replaced by the updater.
inline constexpr const char* kInstallMarker = "pylon-install.json";

// The directory that holds the running program (the application bundle on macOS).
QString resolveInstallDir();
// The same rule for a given executable path and system key (testable for every system).
QString installDirFor(const QString& executablePath, const QString& osKey);
// "pylon", or "pylon.exe" on Windows.
QString executableName(const QString& osKey);
// The first regular file named like the program, searching recursively without following links.
QString findExecutableFile(const QString& dir, const QString& osKey);
QString findExecutableFile(const QString& dir);
// True when the directory carries the installation marker.
bool isReleaseInstall(const QString& dir);
}  // namespace AppBinaryUtil

}  // namespace pylon
