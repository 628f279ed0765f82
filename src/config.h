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
  // The largest update download accepted (a build setting).
  static qint64 maxDownloadBytes();
  // The key release answers must be signed with (base64 of its DER form); empty when this
  // build checks no signatures.
  static QString updatePublicKey();

  // "macos", "linux" or "windows": the system this build is for.
  static QString resolveOsKey();
  // "arm64", "x64", or empty for any other architecture.
  static QString resolveArchKey();

  // Download-site base addresses per update environment; the build knows only "live".
  static const QHash<QString, QString>& downloadSiteUrls();
  // Filled from the "env_urls" setting; empty until the settings are applied.
  static QHash<QString, QString> envUrlOverrides;

  // The download site of an update environment: the "env_urls" override, else the built-in one.
  static QString urlForEnvironment(const QString& env);
  // The manifest override, the run's environment, the configured environment, then "live".
  static QString getDownloadSiteBaseUrl();
  static QString buildReleasesApiUrl();
  static QString buildArtifactUrl(const QString& file, const QString& version);
  static QString getUpdateApiBaseUrl();
};

}  // namespace pylon
