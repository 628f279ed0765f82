#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <span>

#include "util/json.h"

namespace pylon {

struct CatalogueEntry {
  const char* key;
  const char* text;  // UTF-8, may hold "@name" placeholders
};

namespace catalogue {
std::span<const CatalogueEntry> enUS();
std::span<const CatalogueEntry> bgBG();
}  // namespace catalogue

// The message catalogue: every text the interface shows, looked up by a dotted key such as
// "app.common.done", in American English ("en_US", the fallback) and Bulgarian ("bg_BG").
class AppLocalizations : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kFallbackLocale = "en_US";

  static AppLocalizations& instance();

  // Locale name -> table (key -> text).
  static const QMap<QString, QHash<QString, QString>>& keys();

  // The text for the current locale; else the same language's table of any country; else
  // English; else the key itself, so a key without a text shows as the key.
  static QString translate(const QString& key);
  // The same, with "@name" placeholders filled from vars.
  static QString translate(const QString& key, const Json& vars);

  static QString currentLocale();
  void setLocale(const QString& name);

  // "bg-BG" -> "bg_BG"; old language codes are read as their current ones ("iw" -> "he").
  static QString normalizeLocaleName(const QString& name);

  // From now on, when the system reports that the preferred locales changed, the current
  // locale becomes the system's first preferred one and localeChanged is emitted.
  void followSystemLocale();
  // Where the system's first preferred locale is read (tests replace it).
  void setSystemLocaleSource(std::function<QString()> source);

 Q_SIGNALS:
  void localeChanged(const QString& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppLocalizations() = default;
  QString m_locale = QString::fromLatin1(kFallbackLocale);
  std::function<QString()> m_systemLocale;
  bool m_following = false;
};

}  // namespace pylon
