#pragma once

#include <QHash>
#include <QString>

namespace pylon {

// Built-in addresses and the platform keys of this build.
class AppConfig {
 public:
  static QString appName() { return QStringLiteral("pylon"); }
  static QString version();
  static QString productUrl();
  static QString authorCredit();
  static QString contactUrl();
  static QString servicesUrl();
  static QString feedbackUrl();
  static QString builtInUpdateApiUrl();

  // "macos", "linux" or "windows": the system this build is for.
  static QString resolveOsKey();
  // "arm64", "x64", or empty for any other architecture.
  static QString resolveArchKey();

  // Download-site base addresses per update environment; the build knows only "live".
  static const QHash<QString, QString>& downloadSiteUrls();
  // Filled from the "env_urls" setting; empty until the settings are applied.
  static QHash<QString, QString> envUrlOverrides;
};

}  // namespace pylon
