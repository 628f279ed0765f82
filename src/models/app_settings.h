// Every setting of the configuration file, declared once: its section, key, type, default and
// range or choices. The seeded defaults of a new file, the typed readers and writers of the
// configuration service and the rows of the settings screen all come from these declarations.
//
//   bool on = config.get(Settings::focusHighlight);
//   config.set(Settings::colorMode, "mono");
//   for (const SettingDecl* s : Settings::all()) ...   // in the file's order
#pragma once

#include <QString>
#include <QStringList>
#include <QList>
#include <vector>

#include "util/json.h"

namespace pylon {

enum class SettingType { boolean, integer, number, choice, text, list, map };

// What every declaration has; the typed kinds below add their default and limits.
struct SettingDecl {
  const char* section;
  const char* key;
  SettingType type;

  QString sectionName() const { return QString::fromLatin1(section); }
  QString keyName() const { return QString::fromLatin1(key); }
  // The value a new configuration file holds.
  Json defaultJson() const;
};

struct BoolSetting : SettingDecl {
  bool fallback;
  constexpr BoolSetting(const char* s, const char* k, bool d) : SettingDecl{s, k, SettingType::boolean}, fallback(d) {}
};

// Whole numbers; min and max are the range the settings screen offers, and choices ("a|b|c"),
// when given, the only values it offers (readers do not clamp: callers keep their own limits).
struct IntSetting : SettingDecl {
  qint64 fallback, min, max;
  const char* choices;
  constexpr IntSetting(const char* s, const char* k, qint64 d, qint64 lo, qint64 hi, const char* c = "")
      : SettingDecl{s, k, SettingType::integer}, fallback(d), min(lo), max(hi), choices(c) {}
  QList<qint64> choiceValues() const;
};

// One of a fixed set of words ("a|b|c"); anything else reads as the default.
struct ChoiceSetting : SettingDecl {
  const char* fallback;
  const char* choices;
  constexpr ChoiceSetting(const char* s, const char* k, const char* d, const char* c)
      : SettingDecl{s, k, SettingType::choice}, fallback(d), choices(c) {}
  QStringList choiceNames() const;
  bool allows(const QString& value) const;
};

struct TextSetting : SettingDecl {
  const char* fallback;
  constexpr TextSetting(const char* s, const char* k, const char* d) : SettingDecl{s, k, SettingType::text}, fallback(d) {}
};

// Lists and maps of records kept by their own services (hosts, snippets, addresses).
struct JsonSetting : SettingDecl {
  constexpr JsonSetting(const char* s, const char* k, SettingType t) : SettingDecl{s, k, t} {}
};

namespace Settings {

// terminal
inline constexpr IntSetting defaultFontSize{"terminal", "default_font_size", 13, 8, 32};
inline constexpr IntSetting scrollbackLines{"terminal", "scrollback_lines", 10000, 1000, 50000, "1000|5000|10000|50000"};
inline constexpr IntSetting scrollbarWidth{"terminal", "scrollbar_width", 12, 6, 24};
inline constexpr BoolSetting copyOnSelect{"terminal", "copy_on_select", false};
inline constexpr BoolSetting showToolbar{"terminal", "show_toolbar", true};
inline constexpr ChoiceSetting colorMode{"terminal", "color_mode", "full", "full|mono"};
inline constexpr BoolSetting focusHighlight{"terminal", "focus_highlight", true};
inline constexpr BoolSetting focusFollowsMouse{"terminal", "focus_follows_mouse", true};
inline constexpr BoolSetting dimInactivePanes{"terminal", "dim_inactive_panes", true};
inline constexpr ChoiceSetting closeConfirmation{"terminal", "close_confirmation", "never", "never|always"};
inline constexpr IntSetting goalBadgeOpacity{"terminal", "goal_badge_opacity", 60, 30, 100};
inline constexpr IntSetting goalBadgeFontSize{"terminal", "goal_badge_font_size", 12, 8, 20};
inline constexpr IntSetting shutdownGraceSeconds{"terminal", "shutdown_grace_seconds", 10, 0, 600};
inline constexpr BoolSetting shellIntegration{"terminal", "shell_integration", true};
// appearance
inline constexpr ChoiceSetting themeMode{"appearance", "theme_mode", "system", "system|light|dark"};
// window
inline constexpr TextSetting settingsCategory{"window", "settings_category", ""};
inline constexpr BoolSetting restoreSession{"window", "restore_session", true};
inline constexpr ChoiceSetting startMode{"window", "start_mode", "last", "last|normal|minimized"};
inline constexpr BoolSetting trayEnabled{"window", "tray_enabled", false};
inline constexpr BoolSetting globalHotkeyEnabled{"window", "global_hotkey_enabled", false};
inline constexpr BoolSetting launchAtStartup{"window", "launch_at_startup", false};
// ssh
inline constexpr BoolSetting sshKeepAlive{"ssh", "keep_alive", true};
inline constexpr IntSetting sshKeepAliveInterval{"ssh", "keep_alive_interval", 60, 1, 3600};
inline constexpr IntSetting sshKeepAliveCount{"ssh", "keep_alive_count", 3, 1, 100};
inline constexpr TextSetting sshKeyStorage{"ssh", "key_storage", "app"};  // seeded, read by nothing
inline constexpr JsonSetting sshHosts{"ssh", "hosts", SettingType::list};
inline constexpr TextSetting sshDefaultArgs{"ssh", "default_args", ""};
// snippets
inline constexpr JsonSetting snippetItems{"snippets", "items", SettingType::list};
// updates
inline constexpr ChoiceSetting updateFrequency{"updates", "check_frequency", "weekly", "daily|weekly|monthly|none"};
inline constexpr TextSetting updateSource{"updates", "source", "manifest"};  // anything else: the check API
inline constexpr TextSetting pendingVersion{"updates", "pending_version", ""};
inline constexpr TextSetting lastChecked{"updates", "last_checked", ""};
inline constexpr ChoiceSetting updateChannel{"updates", "channel", "stable", "stable|beta|nightly"};
inline constexpr TextSetting updateEnvironment{"updates", "environment", ""};
inline constexpr JsonSetting updateEnvUrls{"updates", "env_urls", SettingType::map};
inline constexpr IntSetting backupKeepCount{"updates", "backup_keep_count", 1, 0, 5};
// advanced
inline constexpr BoolSetting allowSelfSignedSsl{"advanced", "allow_self_signed_ssl", false};

// Every declaration in the order of the configuration file.
const std::vector<const SettingDecl*>& all();
// The defaults of a new configuration file: sections and keys in the file's order.
Json defaultTree();

}  // namespace Settings

}  // namespace pylon
