/*
 * Builds one lookup table per locale from the compiled catalogues and resolves keys against the
 * current locale, then any table of the same language, then English, then the key itself. The
 * single instance holds the current locale, and setLocale normalizes a name and emits
 * localeChanged only when the result is non-empty and differs from the current one.
 * followSystemLocale must be called once an application object exists: it installs an event filter
 * on it, so each LocaleChange sends the system's preferred locale through setLocale.
 */
#include "localization/app_localizations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

#include "util/utils.h"

namespace pylon {
namespace {

// Keys are read as Latin-1 and texts as UTF-8; a key listed twice keeps the later entry's text,
// because insert replaces.
QHash<QString, QString> buildTable(std::span<const CatalogueEntry> entries) {
  QHash<QString, QString> table;
  table.reserve(qsizetype(entries.size()));
  for (const CatalogueEntry& e : entries) table.insert(QString::fromLatin1(e.key), QString::fromUtf8(e.text));
  return table;
}

QString languageOf(const QString& locale) { return locale.section('_', 0, 0); }

}  // namespace

AppLocalizations& AppLocalizations::instance() {
  // The constructor is private, so this object, created on the first call, is the only instance.
  static auto* localizations = new AppLocalizations();
  return *localizations;
}

const QMap<QString, QHash<QString, QString>>& AppLocalizations::keys() {
  // The tables are built on the first call and shared afterwards.
  static const QMap<QString, QHash<QString, QString>> tables = {
      {QStringLiteral("en_US"), buildTable(catalogue::enUS())},
      {QStringLiteral("bg_BG"), buildTable(catalogue::bgBG())},
  };
  return tables;
}

QString AppLocalizations::translate(const QString& key) {
  const auto& tables = keys();
  const QString locale = currentLocale();
  // An exact match on the current locale wins first.
  if (auto table = tables.constFind(locale); table != tables.constEnd()) {
    if (auto text = table->constFind(key); text != table->constEnd()) return *text;
  }
  const QString language = languageOf(locale);
  // The map iterates in key order, so for a locale such as "bg" with no country, the "bg_BG" table
  // is searched here.
  for (auto table = tables.constBegin(); table != tables.constEnd(); ++table) {
    if (languageOf(table.key()) != language) continue;
    if (auto text = table->constFind(key); text != table->constEnd()) return *text;
  }
  const auto& fallback = tables[QString::fromLatin1(kFallbackLocale)];
  if (auto text = fallback.constFind(key); text != fallback.constEnd()) return *text;
  return key;
}

QString AppLocalizations::translate(const QString& key, const Json& vars) {
  return Utils::replaceVars(translate(key), vars);
}

QString AppLocalizations::currentLocale() { return instance().m_locale; }

void AppLocalizations::setLocale(const QString& name) {
  // An empty result, such as from "" or ".UTF-8", leaves the locale unchanged.
  const QString normalized = normalizeLocaleName(name);
  if (normalized.isEmpty() || normalized == m_locale) return;
  m_locale = normalized;
  Q_EMIT localeChanged(m_locale);
}

QString AppLocalizations::normalizeLocaleName(const QString& name) {
  QString n = name.trimmed();
  n.replace('-', '_');
  // Drops the codeset and modifier: "sr_RS@latin" becomes "sr_RS".
  n = n.section('.', 0, 0).section('@', 0, 0);  // "bg_BG.UTF-8", "sr_RS@latin"
  if (n.isEmpty()) return n;
  QString language = n.section('_', 0, 0).toLower();
  const QString rest = n.section('_', 1);
  // The platform's own mapping knows the retired codes (iw, in, ji, ...).
  const QLocale::Language known = QLocale::codeToLanguage(language, QLocale::AnyLanguageCode);
  // AnyLanguage and C mean the code is unknown, so the given code is kept.
  if (known != QLocale::AnyLanguage && known != QLocale::C) {
    const QString current = QLocale::languageToCode(known, QLocale::ISO639Part1);
    if (!current.isEmpty()) language = current;
  }
  // Example: " iw-il " becomes "iw_il", "iw" maps to "he", and the result is "he_IL".
  return rest.isEmpty() ? language : language + '_' + rest.toUpper();
}

void AppLocalizations::setSystemLocaleSource(std::function<QString()> source) { m_systemLocale = std::move(source); }

void AppLocalizations::followSystemLocale() {
  // Without an application object nothing is installed and m_following stays false, so a later
  // call can still succeed.
  if (m_following || !QCoreApplication::instance()) return;
  m_following = true;
  QCoreApplication::instance()->installEventFilter(this);
}

bool AppLocalizations::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()) {
    // The platform's first UI language comes in forms like "bg-BG", and setLocale normalizes it.
    const QString preferred = m_systemLocale ? m_systemLocale()
                                             : QLocale::system().uiLanguages().value(0, QLocale::system().name());
    setLocale(preferred);
  }
  // The event is passed on, not consumed.
  return QObject::eventFilter(watched, event);
}

}  // namespace pylon
