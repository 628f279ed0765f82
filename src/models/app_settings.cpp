/*
 * Gives each setting declaration its default as JSON and builds the default configuration tree
 * from the ordered list of all declarations. defaultJson picks the typed kind by the declaration's
 * type tag, and defaultTree places each default under its section and key.
 */
#include "models/app_settings.h"

namespace pylon {

Json SettingDecl::defaultJson() const {
  switch (type) {
    // The cast relies on each typed constructor setting the matching tag, so a declaration's tag
    // must always match the struct it was built as.
    case SettingType::boolean: return static_cast<const BoolSetting*>(this)->fallback;
    case SettingType::integer: return static_cast<const IntSetting*>(this)->fallback;
    case SettingType::choice: return static_cast<const ChoiceSetting*>(this)->fallback;
    case SettingType::text: return static_cast<const TextSetting*>(this)->fallback;
    case SettingType::list: return Json::array();
    case SettingType::map: return Json::object();
    // No typed kind carries a number default, so this type yields a null value.
    case SettingType::number: break;
  }
  return Json();
}

QList<qint64> IntSetting::choiceValues() const {
  QList<qint64> values;
  // "1000|5000|10000|50000" gives [1000, 5000, 10000, 50000]; an empty choices string gives an
  // empty list, and a non-numeric part reads as 0.
  for (const QString& c : QString::fromLatin1(choices).split(QLatin1Char('|'), Qt::SkipEmptyParts)) values << c.toLongLong();
  return values;
}

QStringList ChoiceSetting::choiceNames() const {
  return QString::fromLatin1(choices).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Matching is exact and case-sensitive: "Mono" is not allowed by "full|mono".
bool ChoiceSetting::allows(const QString& value) const { return choiceNames().contains(value); }

namespace Settings {

const std::vector<const SettingDecl*>& all() {
  static const std::vector<const SettingDecl*> list{
      &defaultFontSize, &scrollbackLines, &scrollbarWidth, &copyOnSelect, &showToolbar, &colorMode,
      &focusHighlight, &focusFollowsMouse, &dimInactivePanes, &closeConfirmation, &goalBadgeOpacity,
      &goalBadgeFontSize, &shutdownGraceSeconds, &shellIntegration,
      &themeMode,
      &settingsCategory, &restoreSession, &startMode, &trayEnabled, &globalHotkeyEnabled, &launchAtStartup,
      &sshKeepAlive, &sshKeepAliveInterval, &sshKeepAliveCount, &sshKeyStorage, &sshHosts, &sshDefaultArgs,
      &snippetItems,
      &updateFrequency, &updateSource, &pendingVersion, &lastChecked, &updateChannel, &updateEnvironment,
      &updateEnvUrls, &backupKeepCount,
      &allowSelfSignedSsl,
  };
  return list;
}

Json defaultTree() {
  Json tree = Json::object();
  // A section object is created on first use, and a repeated section and key pair would keep the
  // later default.
  for (const SettingDecl* setting : all()) tree[setting->section][setting->key] = setting->defaultJson();
  return tree;
}

}  // namespace Settings

}  // namespace pylon
