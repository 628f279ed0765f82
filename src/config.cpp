/*
 * Turns the values fixed at build time into Qt strings and works out where updates come from. A
 * download-site base resolves in a fixed order: a full manifest address from the environment, then
 * a named update environment (first from the environment, then from runtime settings), then
 * "live". A name resolves through envUrlOverrides before the built-in table, which knows only
 * "live". Release and artifact addresses are built on that base, while the update API base has its
 * own separate environment override.
 */
#include "config.h"

#include "build_info.h"
#include "util/app_env.h"
#include "util/runtime_settings.h"
#include "util/utils.h"

namespace pylon {

// Keyed by environment name; until something fills it, only the built-in table can answer.
QHash<QString, QString> AppConfig::envUrlOverrides;

QString AppConfig::version() { return QString::fromUtf8(build::version); }
QString AppConfig::productUrl() { return QString::fromUtf8(build::productUrl); }
QString AppConfig::authorCredit() { return QString::fromUtf8(build::author); }
QString AppConfig::contactUrl() { return QString::fromUtf8(build::contactUrl); }
QString AppConfig::servicesUrl() { return QString::fromUtf8(build::servicesUrl); }
QString AppConfig::feedbackUrl() { return QString::fromUtf8(build::feedbackUrl); }
QString AppConfig::builtInUpdateApiUrl() { return QString::fromUtf8(build::updateApiUrl); }
qint64 AppConfig::maxDownloadBytes() { return build::maxDownloadBytes; }
// Trimmed so whitespace or a trailing newline around the key in the build setting is dropped
// before use.
QString AppConfig::updatePublicKey() { return QString::fromUtf8(build::updatePublicKey).trimmed(); }

QString AppConfig::resolveOsKey() {
#if defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
  return QStringLiteral("windows");
#else
  return QStringLiteral("linux");
#endif
}

QString AppConfig::resolveArchKey() {
#if defined(__aarch64__) || defined(_M_ARM64)
  return QStringLiteral("arm64");
#elif defined(__x86_64__) || defined(_M_X64)
  return QStringLiteral("x64");
#else
  return {};
#endif
}

const QHash<QString, QString>& AppConfig::downloadSiteUrls() {
  // Built once on the first call and shared by reference afterwards.
  static const QHash<QString, QString> urls = {{QStringLiteral("live"), QString::fromUtf8(build::downloadSiteUrl)}};
  return urls;
}

QString AppConfig::urlForEnvironment(const QString& env) {
  // An empty name never matches, so callers can pass unset settings straight through.
  if (env.isEmpty()) return {};
  const QString overridden = Utils::stripTrailingSlash(envUrlOverrides.value(env));
  if (!overridden.isEmpty()) return overridden;
  return downloadSiteUrls().value(env);
}

QString AppConfig::getDownloadSiteBaseUrl() {
  const QString manifest = Utils::stripTrailingSlash(AppEnv::get(QStringLiteral("PYLON_APP_UPDATE_MANIFEST_URL")));
  if (!manifest.isEmpty()) return manifest;
  // A name with no address, neither override nor built-in, falls through to the next candidate
  // rather than failing.
  for (const QString& env : {AppEnv::get(QStringLiteral("PYLON_APP_UPDATE_ENV")), RuntimeSettings::updateEnvironment}) {
    const QString url = urlForEnvironment(env);
    if (!url.isEmpty()) return url;
  }
  return urlForEnvironment(QStringLiteral("live"));
}

// The base has any trailing slash stripped when it comes from the manifest variable or an
// override, so this gives "<base>/api/releases" with a single slash.
QString AppConfig::buildReleasesApiUrl() { return getDownloadSiteBaseUrl() + QStringLiteral("/api/releases"); }

QString AppConfig::buildArtifactUrl(const QString& file, const QString& version) {
  return getDownloadSiteBaseUrl() + QStringLiteral("/dl/") + version + '/' + file;
}

QString AppConfig::getUpdateApiBaseUrl() {
  const QString fromEnv = AppEnv::get(QStringLiteral("PYLON_APP_UPDATE_API_URL"));
  return fromEnv.isEmpty() ? builtInUpdateApiUrl() : fromEnv;
}

}  // namespace pylon
