/*
 * Copies the self-signed SSL flag, the update environment and the per-environment URL map out of
 * the configuration service into the static fields that low-level code reads.
 */
#include "util/runtime_settings.h"

#include "config.h"
#include "services/config_service.h"
#include "util/utils.h"

namespace pylon {

void RuntimeSettings::applyFromConfig(const ConfigService& config) {
  allowSelfSignedSsl = config.getSectionBool(QStringLiteral("allow_self_signed_ssl"), QStringLiteral("advanced"));
  updateEnvironment = config.getSectionString(QStringLiteral("environment"), QStringLiteral("updates")).trimmed();
  QHash<QString, QString> urls;
  const Json envUrls = Utils::parseMap(config.getSection(QStringLiteral("updates")).value("env_urls", Json()));
  for (auto it = envUrls.begin(); it != envUrls.end(); ++it) {
    // A value that Utils::isEmpty rejects is stored as an empty string, so its key is still
    // present in the map.
    urls.insert(fromJsonString(it.key()), Utils::isEmpty(it.value()) ? QString() : jsonText(it.value()));
  }
  AppConfig::envUrlOverrides = urls;
}

void RuntimeSettings::applyFromConfig() { applyFromConfig(ConfigService::instance()); }

}  // namespace pylon
