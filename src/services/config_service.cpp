/*
 * Holds every persisted setting as one in-memory JSON object of sections plus a root device id,
 * loaded from a single file and written back whole. load checks the file's envelope, marks an
 * unreadable file to be renamed aside, and seeds missing default keys. Every setter replaces a
 * whole section through setSection, which restarts a single-shot timer. The timer or flush runs
 * write, which lets one write run at a time, builds the envelope when it starts and sets a broken
 * file aside first. Imports pass through ConfigImportGuard before they replace the data.
 */
#include "services/config_service.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

#include "config.h"
#include "services/config_import_guard.h"
#include "util/clock.h"
#include "util/file_util.h"
#include "util/json_document.h"
#include "util/logger.h"
#include "util/runtime_settings.h"
#include "util/utils.h"

namespace pylon {

namespace {
// Json objects are keyed by std::string, so every section and key name passes through here.
std::string key(const QString& text) { return text.toStdString(); }
}  // namespace

// Built on the first call and shared afterwards; load seeds from it and resetSectionValue takes
// its defaults from it.
const Json& ConfigService::defaultTree() {
  static const Json tree = Settings::defaultTree();
  return tree;
}

// Sums the key counts of all sections; this equals the "seeded" count load reports for a missing
// file, where every default key is added.
int ConfigService::defaultKeyCount() {
  int n = 0;
  for (const auto& [name, section] : defaultTree().items()) n += int(section.size());
  return n;
}

ConfigService::ConfigService() : ConfigService(Options{}) {}

// Because the timer is single-shot, each scheduleSave restarts the countdown, so changes closer
// together than saveDelay end in one write.
ConfigService::ConfigService(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
  if (!m_options.resolvePath) m_options.resolvePath = &FileUtil::resolveAppConfigFile;
  m_saveTimer.setSingleShot(true);
  m_saveTimer.setInterval(m_options.saveDelay);
  connect(&m_saveTimer, &QTimer::timeout, this, [this] { write(); });
}

ConfigService::~ConfigService() = default;

ConfigService& ConfigService::instance() {
  // Never destroyed: pending work may still reach it while the process ends.
  static auto* store = new ConfigService();
  return *store;
}

// Values come through the typed getters, so a stored value of the wrong kind arrives as its
// default; for the clamp, a stored value below Settings::scrollbackLines.min is used as that
// minimum.
void ConfigService::applyRuntimeSettings() const {
  RuntimeSettings::allowSelfSignedSsl = get(Settings::allowSelfSignedSsl);
  RuntimeSettings::updateEnvironment = get(Settings::updateEnvironment).trimmed();
  RuntimeSettings::shellIntegration = get(Settings::shellIntegration);
  // A stored value outside the range stays as stored; only its use is bounded.
  RuntimeSettings::scrollbackLines = static_cast<int>(
      std::clamp(get(Settings::scrollbackLines), Settings::scrollbackLines.min, Settings::scrollbackLines.max));
  // An entry with an empty value is kept as a key with a null QString rather than dropped.
  QHash<QString, QString> urls;
  const Json envUrls = Utils::parseMap(value(Settings::updateEnvUrls.keyName(), Settings::updateEnvUrls.sectionName()));
  for (auto it = envUrls.begin(); it != envUrls.end(); ++it) {
    urls.insert(fromJsonString(it.key()), Utils::isEmpty(it.value()) ? QString() : jsonText(it.value()));
  }
  AppConfig::envUrlOverrides = urls;
}

QString ConfigService::filePath() const { return m_options.resolvePath(); }

Result ConfigService::load() {
  const QString path = filePath();
  // Returns before the sweep or any read, so with no location nothing on disk is touched and
  // memory stays as it was.
  if (path.isEmpty()) return Result::error(QStringLiteral("app.config.no_home"));
  // Writes cut short by a kill leave their temporary files behind; without a sweep they pile up.
  if (const int swept = FileUtil::sweepAbandonedTempFiles(path); swept > 0) {
    Logger::info(QStringLiteral("Config: removed %1 temporary file(s) of interrupted writes").arg(swept));
  }

  Json loaded = Json::object();
  if (QFileInfo::exists(path)) {
    QString readError;
    const std::optional<QByteArray> bytes = FileUtil::readFile(path, readError);
    if (!bytes) {
      Logger::error(QStringLiteral("Config read failed: ") + readError);
      // The mark makes the first later write rename the file aside instead of overwriting it;
      // m_data keeps its previous content.
      m_keepBrokenFile = true;
      return Result::error(QStringLiteral("app.config.read_failed"), {.cause = readError});
    }
    QString parseError;
    std::optional<Json> decoded = parseJsonDocument(std::string_view(bytes->constData(), bytes->size()), &parseError);
    if (!decoded) {
      Logger::error(QStringLiteral("Config parse failed: ") + parseError);
      m_keepBrokenFile = true;
      return Result::error(QStringLiteral("app.config.invalid_json"), {.cause = parseError});
    }
    Json envelope = std::move(*decoded);
    // A file that is JSON but not an envelope holding a map would load as empty and be
    // replaced by the defaults at the next save; treat it like a file that does not parse.
    auto holdsData = [&envelope] {
      if (!envelope.contains("data") || envelope["data"].is_null()) return true;
      return envelope["data"].is_object() || !Utils::parseMap(envelope["data"]).empty();
    };
    const bool envelopeOk = envelope.is_object() && holdsData();
    if (!envelopeOk) {
      Logger::error(QStringLiteral("Config parse failed: not a configuration object"));
      m_keepBrokenFile = true;
      return Result::error(QStringLiteral("app.config.invalid_config"),
                           {.cause = QStringLiteral("not a configuration object")});
    }
    // A "data" that is missing or null gives an empty configuration, which the loop below then
    // seeds in full.
    loaded = Utils::parseMap(envelope.value("data", Json()));
  }
  m_data = std::move(loaded);
  // A successful load clears a mark left by an earlier failed one, so a file that now reads is not
  // renamed aside.
  m_keepBrokenFile = false;

  int seeded = 0;
  // Example: a missing file leaves m_data empty, so every section is added whole and seeded equals
  // defaultKeyCount(); a file that already holds every key seeds 0 and schedules no save.
  for (const auto& [name, defaults] : defaultTree().items()) {
    const bool present = m_data.contains(name);
    // A section of the wrong type is kept as it is (the getters give their fallbacks);
    // seeding over it would replace what the user wrote.
    if (present && !m_data[name].is_object()) continue;
    Json section = present ? m_data[name] : Json::object();
    int added = 0;
    for (const auto& [k, v] : defaults.items()) {
      if (section.contains(k)) continue;
      section[k] = v;
      ++added;
    }
    // setSection schedules a save, so the filled-in defaults reach the file after saveDelay.
    if (added > 0) {
      setSection(QString::fromStdString(name), section);
      seeded += added;
    }
  }
  return Result::ok(QStringLiteral("app.config.loaded"), Json{{"seeded", seeded}});
}

// Returns null for a missing section, a section that is not a map, or a missing key; the parse
// helpers then fall back to their default.
Json ConfigService::value(const QString& k, const QString& section) const {
  const std::string s = key(section);
  if (!m_data.contains(s) || !m_data[s].is_object()) return nullptr;
  const Json& sec = m_data[s];
  auto it = sec.find(key(k));
  return it == sec.end() ? Json(nullptr) : *it;
}

Json ConfigService::getSection(const QString& section) const {
  const std::string s = key(section);
  return m_data.contains(s) ? Utils::parseMap(m_data[s]) : Json::object();
}

bool ConfigService::get(const BoolSetting& s) const {
  return getSectionBool(s.keyName(), s.sectionName(), s.fallback);
}

qint64 ConfigService::get(const IntSetting& s) const { return getSectionInt(s.keyName(), s.sectionName(), s.fallback); }

QString ConfigService::get(const TextSetting& s) const {
  return getSectionString(s.keyName(), s.sectionName(), QString::fromLatin1(s.fallback));
}

// A word that is not an allowed choice stays in storage untouched; only what is read is replaced.
QString ConfigService::get(const ChoiceSetting& s) const {
  const QString stored = getSectionString(s.keyName(), s.sectionName(), QString::fromLatin1(s.fallback));
  return s.allows(stored) ? stored : QString::fromLatin1(s.fallback);
}

Json ConfigService::get(const JsonSetting& s) const {
  const Json stored = value(s.keyName(), s.sectionName());
  // A list declaration needs a JSON array and any other needs an object; for example, a map stored
  // for a list setting reads as the declared default.
  const bool fits = s.type == SettingType::list ? stored.is_array() : stored.is_object();
  return fits ? stored : s.defaultJson();
}

QString ConfigService::getText(const SettingDecl& s) const {
  return getSectionString(s.keyName(), s.sectionName(), Utils::parseStr(s.defaultJson()));
}

void ConfigService::set(const SettingDecl& s, const Json& v) { setSectionValue(s.keyName(), s.sectionName(), v); }

void ConfigService::reset(const SettingDecl& s) { resetSectionValue(s.keyName(), s.sectionName()); }

QString ConfigService::getSectionString(const QString& k, const QString& section, const QString& defaultValue) const {
  return Utils::parseStr(value(k, section), defaultValue);
}

bool ConfigService::getSectionBool(const QString& k, const QString& section, bool defaultValue) const {
  return Utils::parseBool(value(k, section), defaultValue);
}

qint64 ConfigService::getSectionInt(const QString& k, const QString& section, qint64 defaultValue) const {
  return Utils::parseInt(value(k, section), defaultValue);
}

double ConfigService::getSectionDouble(const QString& k, const QString& section, double defaultValue) const {
  return Utils::parseDouble(value(k, section), defaultValue);
}

Json ConfigService::getSectionList(const QString& k, const QString& section) const {
  const Json v = value(k, section);
  return v.is_array() ? v : Json::array();
}

void ConfigService::setSection(const QString& section, const Json& map) {
  // A non-map argument is stored as an empty map. Every call restarts the save timer, even when
  // the content is unchanged.
  m_data[key(section)] = map.is_object() ? map : Json::object();
  scheduleSave();
}

void ConfigService::setSectionValue(const QString& k, const QString& section, const Json& v) {
  // Works on a copy and stores the section back whole, so a section of the wrong type is replaced
  // by the map getSection made of it plus this key.
  Json copy = getSection(section);
  copy[key(k)] = v;
  setSection(section, copy);
}

void ConfigService::resetSectionValue(const QString& k, const QString& section) {
  const Json& tree = defaultTree();
  const std::string s = key(section);
  // A section or key without a default leaves the stored value as it is; nothing is removed.
  if (!tree.contains(s) || !tree[s].contains(key(k))) return;
  setSectionValue(k, section, tree[s][key(k)]);
}

QString ConfigService::deviceId() {
  // Stored at the root of the data, beside the sections. A new id is made from the current time
  // only when none is stored, and it reaches the disk with the next write because buildEnvelope
  // calls this method.
  QString id = Utils::parseStr(m_data.value("device_id", Json()));
  if (id.isEmpty()) {
    id = Utils::generateHash(QStringLiteral("device_") + QString::number(Clock::nowMicros()));
    m_data["device_id"] = id.toStdString();
  }
  return id;
}

Json ConfigService::buildEnvelope() {
  const QString id = deviceId();  // first, so "meta" and "data" carry the same id
  Json envelope = Json::object();
  envelope["meta"] = Json{{"app", AppConfig::appName().toStdString()},
                          {"version", AppConfig::version().toStdString()},
                          {"device_id", id.toStdString()},
                          {"updated_at", DateUtil::nowIso8601().toStdString()}};
  // A copy of the whole data, so the root device_id appears in both "meta" and "data".
  envelope["data"] = m_data;
  return envelope;
}

Result ConfigService::importEnvelope(const Json& envelope) {
  // Anything without a "data" object leaves the current configuration and the save timer
  // untouched.
  if (!envelope.is_object() || !envelope.contains("data") || !envelope["data"].is_object()) {
    return Result::error(QStringLiteral("app.config.invalid_config"));
  }
  const Result cleaned = ConfigImportGuard::sanitize(envelope["data"]);
  // The cleaned data replaces everything, including the root device_id: an id in the imported data
  // is kept, and without one a new id is made at the next write.
  m_data = cleaned.get("config");
  scheduleSave();
  return Result::ok(QStringLiteral("app.config.import_sanitized"), Json{{"removed", cleaned.get("removed")}});
}

WindowState ConfigService::getWindowState() const { return WindowState::fromMap(getSection(QStringLiteral("window"))); }

void ConfigService::saveWindowState(const WindowState& state) {
  Json section = getSection(QStringLiteral("window"));
  const Json geometry = state.toMap();
  // Overwrites only the keys the state produces, so other keys of the window section survive.
  for (const auto& [k, v] : geometry.items()) section[k] = v;
  setSection(QStringLiteral("window"), section);
}

// start() on a running timer restarts it; this is the debounce.
void ConfigService::scheduleSave() { m_saveTimer.start(); }

QCoro::Task<Result> ConfigService::flush() {
  // Stopping the timer first keeps a second, redundant write from following this one.
  m_saveTimer.stop();
  return write();
}

void ConfigService::setAsideBrokenFile(const QString& path) {
  // The flag is cleared before the rename is tried, so the attempt is made at most once per failed
  // load; a file at path P becomes P.broken- followed by a file timestamp.
  if (!std::exchange(m_keepBrokenFile, false) || !QFileInfo::exists(path)) return;
  const QString aside = path + QStringLiteral(".broken-") + DateUtil::formatFileTimestamp(Clock::now());
  if (QFile::rename(path, aside)) {
    Logger::error(QStringLiteral("Config: the unreadable file was kept as ") + aside);
  } else {
    Logger::error(QStringLiteral("Config: could not keep the unreadable file as ") + aside);
  }
}

QCoro::Task<Result> ConfigService::write() {
  // Checked after every suspension: the service may be destroyed while a write is pending, and
  // then no member may be touched.
  QPointer<ConfigService> self(this);
  // One write at a time, each with the content of the moment it starts: a write that had to
  // wait for another one always lands last, so the file ends with the newest content.
  while (m_writing) {
    // Woken by the signal of the write that finished; the loop checks again because another waiter
    // may have started its write first.
    co_await qCoro(this, &ConfigService::writeFinished);
    if (!self) co_return Result::error(QStringLiteral("app.file.write_failed"));
  }
  const QString path = filePath();
  // Checked before m_writing is set, so a missing location never blocks later writes.
  if (path.isEmpty()) co_return Result::error(QStringLiteral("app.config.no_home"));
  m_writing = true;
  // Built only now, after any wait, so this write carries the content of this moment.
  const QString text = Utils::toPrettyJson(buildEnvelope());
  setAsideBrokenFile(path);
  const Result r = co_await FileUtil::writeFileInBackground(path, text, true);
  // When the service is gone, the result is returned without clearing the flag or emitting the
  // signal.
  if (!self) co_return r;
  m_writing = false;
  if (!r) Logger::error(QStringLiteral("Config write failed: ") + r.getText("cause"));
  // Wakes any write waiting in the loop above.
  Q_EMIT writeFinished(r.success);
  co_return r;
}

}  // namespace pylon
