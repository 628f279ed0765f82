/*
 * Tells whether a newer build exists for this system and where to download it. checkNow takes the
 * source from the environment or the settings: either the check API, which answers directly, or
 * the release manifest, the default. On the manifest path, fetchManifest fetches the manifest and
 * verifies it when a public key is set, resolveArtifact picks the highest version in the channel,
 * and artifactFromRecord picks a zip for this system and architecture. Both paths record the check
 * time in the config only after a usable answer, and isCheckDue compares that time with the
 * frequency setting. listVersions and fetchVersions list every manifest release, newest first.
 */
#include "services/update_service.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include "config.h"
#include "services/config_service.h"
#include "util/app_env.h"
#include "services/http.h"
#include "util/logger.h"
#include "util/release_signature.h"
#include "util/sem_ver.h"
#include "util/utils.h"

namespace pylon {
namespace {

// The object the lookups are made in: "data" when it is a non-empty object, else the root.
const Json& manifestRoot(const Json& manifest) {
  // A non-object manifest yields a static empty object, so every later find simply misses. The
  // returned references stay valid because they point at statics or at the caller's manifest.
  static const Json empty = Json::object();
  if (!manifest.is_object()) return empty;
  auto data = manifest.find("data");
  // When data is {} or not an object, the lookups fall back to the root itself.
  if (data != manifest.end() && data->is_object() && !data->empty()) return *data;
  return manifest;
}

const Json& versionsOf(const Json& manifest) {
  static const Json empty = Json::object();
  const Json& root = manifestRoot(manifest);
  auto versions = root.find("versions");
  return versions != root.end() && versions->is_object() ? *versions : empty;
}

QString textOf(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it == object.end() ? QString() : Utils::parseStr(*it);
}

// Returns record.files[os] when that is an array, else an empty array. For example, os linux reads
// {"files":{"linux":[…]}}.
Json filesFor(const Json& record, const QString& os) {
  if (!record.is_object()) return Json::array();
  auto files = record.find("files");
  if (files == record.end() || !files->is_object()) return Json::array();
  auto list = files->find(os.toStdString());
  return list != files->end() && list->is_array() ? *list : Json::array();
}

}  // namespace

UpdateService::UpdateService(ConfigService& config, std::optional<QString> osKey, std::optional<QString> archKey,
                             std::optional<QString> publicKey)
    : m_config(config),
      m_osKey(osKey.value_or(AppConfig::resolveOsKey())),
      m_archKey(archKey.value_or(AppConfig::resolveArchKey())),
      m_publicKey(publicKey.value_or(AppConfig::updatePublicKey())) {}

// With no public key, every answer passes. Otherwise the raw body text, not the parsed JSON, is
// verified, and a refusal carries the verifier's code and the url.
Result UpdateService::checkSignature(const Result& fetched, const QString& signature) const {
  if (m_publicKey.isEmpty()) return Result::ok();
  const Result verified =
      ReleaseSignature::verify(m_publicKey, fetched.getText("body").toUtf8(), signature);
  if (!verified.success) {
    Logger::error(QStringLiteral("Release answer refused (%1): %2").arg(verified.code, fetched.getText("url")));
    return Result::error(verified.code, {.data = Json{{"url", fetched.get("url")}}});
  }
  return verified;
}

QCoro::Task<Result> UpdateService::fetchManifest() {
  const QString url = AppConfig::buildReleasesApiUrl();
  Result fetched = co_await Http::getJson(url);
  // A failed fetch, or a build with no key, returns here without fetching a signature.
  if (!fetched.success || m_publicKey.isEmpty()) co_return fetched;
  const QString signatureUrl = url + QStringLiteral(".sig");
  const Result signature = co_await Http::getText(signatureUrl);
  // No signature file is the same as no signature: refused.
  const Result checked = checkSignature(fetched, signature.success ? signature.getText("body") : QString());
  if (!checked.success) co_return checked;
  co_return fetched;
}

UpdateService& UpdateService::instance() {
  static UpdateService service(ConfigService::instance());
  return service;
}

QString UpdateService::getUpdateSource() const {
  // The environment variable wins over the setting whenever it is non-empty; with neither, the
  // manifest is used. checkNow sends every value other than manifest to the check API.
  const QString fromEnv = Utils::parseStr(toJson(AppEnv::get(QStringLiteral("PYLON_APP_UPDATE_SOURCE"))));
  if (!fromEnv.isEmpty()) return fromEnv;
  const QString setting = m_config.get(Settings::updateSource);
  return setting.isEmpty() ? QStringLiteral("manifest") : setting;
}

QString UpdateService::getChannel() const {
  const QString channel = m_config.getText(Settings::updateChannel);
  static const QStringList known = {"stable", "beta", "nightly", "latest"};
  // An unknown or empty channel becomes stable. The value latest makes resolveArtifact ignore
  // channels altogether.
  return known.contains(channel) ? channel : QStringLiteral("stable");
}

QString UpdateService::getFrequency() const {
  const QString frequency = m_config.get(Settings::updateFrequency);
  static const QStringList known = {"daily", "weekly", "monthly", "none"};
  return known.contains(frequency) ? frequency : QStringLiteral("weekly");
}

// none gives -1, which shouldCheckNow treats as never. Any other unknown text counts as weekly, 7
// days.
int UpdateService::intervalDaysFor(const QString& frequency) {
  if (frequency == QLatin1String("none")) return -1;
  if (frequency == QLatin1String("daily")) return 1;
  if (frequency == QLatin1String("monthly")) return 30;
  return 7;
}

bool UpdateService::shouldCheckNow(const QString& frequency, const QString& lastChecked, const QDateTime& now) {
  const int interval = intervalDaysFor(frequency);
  if (interval < 0) return false;
  // An empty or unparseable last-check time makes a check due at once.
  const auto last = DateUtil::parseIso8601(lastChecked);
  if (!last) return true;
  // Counts whole days, rounded down. Weekly with the last check 6 days 23 hours ago gives 6, not
  // due; at 7 days the check is due. A last check in the future gives a negative count and stays
  // not due.
  const qint64 wholeDays = last->msecsTo(now) / (24LL * 3600 * 1000);
  return wholeDays >= interval;
}

bool UpdateService::isCheckDue(const QDateTime& now) const {
  return shouldCheckNow(getFrequency(), m_config.get(Settings::lastChecked), now);
}

void UpdateService::recordChecked(const QDateTime& now) {
  // Stored as ISO 8601 text, the same form that shouldCheckNow parses back.
  m_config.set(Settings::lastChecked, toJson(DateUtil::toIso8601(now)));
}

QString UpdateService::buildCheckUrl(const QString& channel) const {
  QUrl url(AppConfig::getUpdateApiBaseUrl() + QStringLiteral("/api/pylon/check"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("ver"), AppConfig::version());
  query.addQueryItem(QStringLiteral("os"), m_osKey);
  query.addQueryItem(QStringLiteral("channel"), QString::fromUtf8(QUrl::toPercentEncoding(channel)));
  url.setQuery(query);
  return url.toString(QUrl::FullyEncoded);
}

bool UpdateService::isNewerVersion(const QString& current, const QString& candidate) {
  const auto a = SemVer::tryParse(current), b = SemVer::tryParse(candidate);
  // If either version fails to parse, nothing is newer, so a malformed version is never offered.
  return a && b && SemVer::compare(*b, *a) > 0;
}

Json UpdateService::selectArtifact(const QString& arch, const Json& files) {
  if (!files.is_array()) return nullptr;
  for (const Json& entry : files) {
    if (!entry.is_object()) continue;
    const QString entryArch = textOf(entry, "arch");
    // An entry with no arch, or with universal, fits any architecture. A fitting entry that is not
    // a zip is skipped, so the first fitting zip in list order wins.
    if (!entryArch.isEmpty() && entryArch != QLatin1String("universal") && entryArch != arch) continue;
    if (textOf(entry, "file").toLower().endsWith(QLatin1String(".zip"))) return entry;
  }
  return nullptr;
}

Result UpdateService::artifactFromRecord(const Json& record, const QString& version) const {
  const Json files = filesFor(record, m_osKey);
  const Json base = {{"version", version.toStdString()}, {"os", m_osKey.toStdString()}};
  // Checks run in order: no files for this system, then unknown architecture, then no fitting zip.
  // Each error carries the version and system, and the last also carries the architecture.
  if (files.empty()) return Result::error(QStringLiteral("app.updater.no_download"), {.data = base});
  if (m_archKey.isEmpty()) return Result::error(QStringLiteral("app.updater.unknown_arch"), {.data = base});
  const Json entry = selectArtifact(m_archKey, files);
  if (entry.is_null()) {
    Json data = base;
    data["arch"] = m_archKey.toStdString();
    return Result::error(QStringLiteral("app.updater.no_artifact_for_arch"), {.data = data});
  }
  const QString file = textOf(entry, "file");
  // size falls back to 0 through parseInt's default.
  return Result::ok(QStringLiteral("app.updater.resolved"),
                    Json{{"value", version.toStdString()},
                         {"url", AppConfig::buildArtifactUrl(file, version).toStdString()},
                         {"sha256", textOf(entry, "sha256").toStdString()},
                         {"file", file.toStdString()},
                         {"arch", m_archKey.toStdString()},
                         {"size", Utils::parseInt(entry.value("size", Json()), 0)},
                         {"release_url", textOf(record, "release_url").toStdString()},
                         {"notes", textOf(record, "notes").toStdString()}});
}

Result UpdateService::resolveArtifact(const QString& channel, const Json& manifest) const {
  const Json& versions = versionsOf(manifest);
  QString bestKey;
  const Json* bestRecord = nullptr;
  for (auto it = versions.begin(); it != versions.end(); ++it) {
    const QString key = fromJsonString(it.key());
    if (Utils::isEmpty(key)) continue;
    // latest takes records of every channel; any other channel must equal the record's channel
    // text exactly.
    if (channel != QLatin1String("latest") && textOf(it.value(), "channel") != channel) continue;
    if (!bestRecord) {
      bestKey = key, bestRecord = &it.value();
      continue;
    }
    const auto current = SemVer::tryParse(bestKey), candidate = SemVer::tryParse(key);
    // A record replaces the best only when both version keys parse and it ranks higher; otherwise
    // the earlier record stays.
    if (current && candidate && SemVer::compare(*candidate, *current) > 0) bestKey = key, bestRecord = &it.value();
  }
  // No record in the channel gives no_release, which checkManifest reports as up to date.
  if (!bestRecord) return Result::error(QStringLiteral("app.updater.no_release"));
  return artifactFromRecord(*bestRecord, bestKey);
}

Result UpdateService::resolveArtifactForVersion(const Json& manifest, const QString& version) const {
  const Json& versions = versionsOf(manifest);
  auto it = versions.find(version.toStdString());
  // Uses an exact key lookup, and an empty record counts as missing.
  if (it == versions.end() || Utils::isEmpty(*it)) {
    return Result::error(QStringLiteral("app.updater.no_release"), {.data = Json{{"version", version.toStdString()}}});
  }
  return artifactFromRecord(*it, version);
}

QCoro::Task<Result> UpdateService::resolveVersionArtifact(QString version) {
  const Result fetched = co_await fetchManifest();
  if (!fetched.success) co_return fetched;
  co_return resolveArtifactForVersion(fetched.get("json"), version);
}

std::vector<ReleaseVersion> UpdateService::listVersions(const Json& manifest) const {
  std::vector<ReleaseVersion> list;
  const Json& versions = versionsOf(manifest);
  for (auto it = versions.begin(); it != versions.end(); ++it) {
    const QString key = fromJsonString(it.key());
    if (Utils::isEmpty(key)) continue;
    const Json files = filesFor(it.value(), m_osKey);
    // Makes the same three checks as artifactFromRecord, so installable marks the versions it
    // would resolve.
    const bool installable = !files.empty() && !m_archKey.isEmpty() && !selectArtifact(m_archKey, files).is_null();
    list.push_back({key, textOf(it.value(), "channel"), textOf(it.value(), "released_at"), installable});
  }
  // Newest first; versions that do not parse go last.
  std::stable_sort(list.begin(), list.end(), [](const ReleaseVersion& a, const ReleaseVersion& b) {
    const auto va = SemVer::tryParse(a.version), vb = SemVer::tryParse(b.version);
    if (va && vb) return SemVer::compare(*va, *vb) > 0;
    // A parsed version sorts before an unparsed one. Two unparsed versions compare equal, so
    // stable_sort keeps their manifest order.
    return va.has_value() && !vb.has_value();
  });
  return list;
}

QCoro::Task<Result> UpdateService::fetchVersions() {
  const Result fetched = co_await fetchManifest();
  if (!fetched.success) co_return fetched;
  Json rows = Json::array();
  for (const ReleaseVersion& v : listVersions(fetched.get("json"))) {
    rows.push_back(Json{{"version", v.version.toStdString()},
                        {"channel", v.channel.toStdString()},
                        {"released_at", v.releasedAt.toStdString()},
                        {"installable", v.installable}});
  }
  co_return Result::ok(QStringLiteral("app.updater.versions_listed"), Json{{"versions", rows}});
}

QCoro::Task<Result> UpdateService::checkNow(QString channel, QDateTime now) {
  if (getUpdateSource() == QLatin1String("manifest")) co_return co_await checkManifest(channel, now);
  co_return co_await checkApi(channel, now);
}

QCoro::Task<Result> UpdateService::checkApi(QString channel, QDateTime now) {
  const QString url = buildCheckUrl(channel);
  const Result fetched = co_await Http::getJson(url);
  if (!fetched.success) co_return fetched;
  // The signature comes with the fetch result rather than from a separate file. A failure stops
  // here, before the answer is read.
  if (const Result signed_ = checkSignature(fetched, fetched.getText("signature")); !signed_.success) co_return signed_;
  Json answer = fetched.get("json");
  if (!answer.is_object()) answer = Json::object();
  // A status that is not true gives an error with the answer's own code, or check_failed, and the
  // check is not recorded as done.
  if (!Utils::isTrue(answer.value("status", Json()))) {
    QString code = textOf(answer, "code");
    if (code.isEmpty()) code = QStringLiteral("app.updater.check_failed");
    co_return Result::error(code, {.data = Json{{"url", url.toStdString()}, {"response", answer}}});
  }
  // Recorded once the server answered with a true status, whether or not an update exists.
  recordChecked(now);
  if (Utils::isTrue(answer.value("update_available", Json()))) {
    co_return Result::ok(QStringLiteral("app.updater.update_available"),
                         Json{{"value", textOf(answer, "version").toStdString()},
                              {"url", textOf(answer, "download_url").toStdString()},
                              {"sha256", textOf(answer, "sha256").toStdString()},
                              {"size", Utils::parseInt(answer.value("size", Json()), 0)},
                              {"release_url", textOf(answer, "release_url").toStdString()},
                              {"notes", textOf(answer, "notes").toStdString()}});
  }
  co_return Result::ok(QStringLiteral("app.updater.up_to_date"));
}

QCoro::Task<Result> UpdateService::checkManifest(QString channel, QDateTime now) {
  const Result fetched = co_await fetchManifest();
  if (!fetched.success) co_return fetched;
  const Result resolved = resolveArtifact(channel, fetched.get("json"));
  if (!resolved.success) {
    // Other resolve errors (no download, unknown architecture, no fitting zip) return without
    // recording the check. no_release counts as a completed check with nothing to install.
    if (resolved.code != QLatin1String("app.updater.no_release")) co_return resolved;
    recordChecked(now);
    co_return Result::ok(QStringLiteral("app.updater.up_to_date"));
  }
  recordChecked(now);
  // The check is recorded before comparing, so a release that is not newer still counts as
  // checked.
  if (!isNewerVersion(AppConfig::version(), resolved.value())) co_return Result::ok(QStringLiteral("app.updater.up_to_date"));
  Json data = Json::object();
  // Copies only the fields the API path also returns, so both sources give the same shape; file
  // and arch are left out.
  for (const char* key : {"value", "url", "sha256", "size", "release_url", "notes"}) data[key] = resolved.get(key);
  co_return Result::ok(QStringLiteral("app.updater.update_available"), data);
}

}  // namespace pylon
