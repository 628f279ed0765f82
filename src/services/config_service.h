#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

#include "models/app_settings.h"
#include "models/window_state.h"
#include "util/json.h"
#include "util/result.h"

namespace pylon {

// The single owner of every persisted setting. The whole configuration lives in memory as
// sections (name -> map of keys) plus the root "device_id"; it is loaded once from one JSON
// file, missing keys are filled from the default tree, and every change reaches the disk
// one debounce interval after the last change, or at once on flush().
//
// File layout: {"meta": {"app", "version", "device_id", "updated_at"}, "data": {...}},
// two-space indented, keys in the order they were added.
class ConfigService : public QObject {
  Q_OBJECT

 public:
  struct Options {
    // Where the file lives; resolved again at every load and write. Empty means nowhere.
    std::function<QString()> resolvePath;
    std::chrono::milliseconds saveDelay{500};
  };

  ConfigService();
  explicit ConfigService(Options options, QObject* parent = nullptr);
  ~ConfigService() override;

  // The process-wide store, created empty on first use over the default file location.
  static ConfigService& instance();
  // Copies the settings low-level code reads without a lookup into RuntimeSettings and
  // AppConfig::envUrlOverrides.
  void applyRuntimeSettings() const;

  // The seeded defaults: sections and keys in their fixed order (36 keys in all), made from
  // the declarations of models/app_settings.h.
  static const Json& defaultTree();
  static int defaultKeyCount();

  // "app.config.loaded" with data "seeded"; "app.config.no_home", "app.config.read_failed",
  // "app.config.invalid_json" or "app.config.invalid_config" leave memory and file untouched.
  Result load();

  // Typed access to a declared setting; a stored value of the wrong kind reads as the default.
  bool get(const BoolSetting& setting) const;
  qint64 get(const IntSetting& setting) const;
  QString get(const TextSetting& setting) const;
  // The stored word when it is one of the choices, else the default.
  QString get(const ChoiceSetting& setting) const;
  // A list or map setting; a stored value of the other kind reads as an empty one.
  Json get(const JsonSetting& setting) const;
  // The stored value as text, whatever the declaration allows (for readers with rules of their own).
  QString getText(const SettingDecl& setting) const;
  void set(const SettingDecl& setting, const Json& value);
  void reset(const SettingDecl& setting);

  Json getSection(const QString& section) const;  // a copy; empty map when missing
  QString getSectionString(const QString& key, const QString& section, const QString& defaultValue = {}) const;
  bool getSectionBool(const QString& key, const QString& section, bool defaultValue = false) const;
  qint64 getSectionInt(const QString& key, const QString& section, qint64 defaultValue) const;
  double getSectionDouble(const QString& key, const QString& section, double defaultValue) const;
  Json getSectionList(const QString& key, const QString& section) const;  // a copy; [] when none

  void setSection(const QString& section, const Json& map);
  void setSectionValue(const QString& key, const QString& section, const Json& value);
  // Stores the default of a seeded key; nothing for a key without a default.
  void resetSectionValue(const QString& key, const QString& section);

  // Cancels a pending save and writes now. Completes when the file holds the content of
  // the moment of the call (a write already in progress finishes first). The result is the
  // write's: "app.file.written", "app.config.no_home" or "app.file.write_failed".
  QCoro::Task<Result> flush();

  Json buildEnvelope();
  // Replaces the whole configuration with the guard-cleaned "data" of an imported envelope.
  Result importEnvelope(const Json& envelope);

  QString deviceId();

  WindowState getWindowState() const;
  // Writes the six geometry keys, keeping the section's other keys.
  void saveWindowState(const WindowState& state);

  QString filePath() const;
  bool hasPendingSave() const { return m_saveTimer.isActive(); }

 Q_SIGNALS:
  // After every write attempt (debounced or flushed), with its outcome.
  void writeFinished(bool ok);

 private:
  Json value(const QString& key, const QString& section) const;
  void scheduleSave();
  QCoro::Task<Result> write();
  void setAsideBrokenFile(const QString& path);

  Options m_options;
  Json m_data = Json::object();
  QTimer m_saveTimer;
  bool m_writing = false;
  // The file on disk could not be read as a configuration: it is renamed aside (never
  // silently replaced) before the first write of this run.
  bool m_keepBrokenFile = false;
};

}  // namespace pylon
