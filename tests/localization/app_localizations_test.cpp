/*
 * Tests the translation catalogue through the shared AppLocalizations singleton. It checks that
 * the English and Bulgarian tables agree key for key and placeholder for placeholder, and that
 * every settings choice has a composed label. It also covers how translate falls back from locale
 * to language to English to the key itself, how @name placeholders are filled, and how locale
 * names are normalised. A system LocaleChange event must switch the active catalogue. Tests that
 * change the locale hold a LocaleGuard so the next test starts in English with no injected system
 * locale source.
 */
#include "localization/app_localizations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "services/config_service.h"

namespace pylon {
namespace {

// Returns the set of @word tokens in a text, so order and repeats do not matter: "Slot @n of @n"
// gives {"@n"}. The English and Bulgarian texts of a key are compared through this set.
QSet<QString> placeholders(const QString& text) {
  // Compiled once and shared by every call; the token stops at the first character outside
  // letters, digits and underscore, so "@n," yields "@n".
  static const QRegularExpression re(QStringLiteral("@[A-Za-z0-9_]+"));
  QSet<QString> found;
  for (auto it = re.globalMatch(text); it.hasNext();) found.insert(it.next().captured());
  return found;
}

// Restores the English locale after a test that switches it.
class LocaleGuard {
 public:
  // Runs at scope end even when an ASSERT returns early, so a failing test still leaves the
  // singleton in English without the test's locale lambda.
  ~LocaleGuard() {
    AppLocalizations::instance().setSystemLocaleSource({});
    AppLocalizations::instance().setLocale("en_US");
  }
};

TEST(AppLocalizations, BothTablesHoldTheSameKeysAndPlaceholders) {
  const auto& tables = AppLocalizations::keys();
  // The map is ordered by key, so bg_BG is listed before en_US, and exactly these two tables may
  // exist.
  ASSERT_EQ(tables.keys(), (QStringList{"bg_BG", "en_US"}));
  const auto& en = tables["en_US"];
  const auto& bg = tables["bg_BG"];
  // The exact count pins the catalogue size: adding or removing a key means updating this number.
  EXPECT_EQ(en.size(), 392);  // with the SSH window texts, "app.find.partial", "app.menu.find", the paste question and the shell integration switch
  EXPECT_EQ(QSet<QString>(en.keyBegin(), en.keyEnd()), QSet<QString>(bg.keyBegin(), bg.keyEnd()));
  // A key is "app.", a lowercase section, then one or two segments of lowercase letters, digits or
  // underscores; "app.ssh.host.valid" matches, while "app.common.Done" and a third segment do not.
  static const QRegularExpression keyForm(QStringLiteral(R"(^app\.[a-z]+\.[a-z0-9_]+(\.[a-z0-9_]+)?$)"));
  for (auto it = en.constBegin(); it != en.constEnd(); ++it) {
    const QString& key = it.key();
    EXPECT_TRUE(keyForm.match(key).hasMatch()) << key.toStdString();
    EXPECT_FALSE(it.value().trimmed().isEmpty()) << key.toStdString();
    EXPECT_FALSE(bg.value(key).trimmed().isEmpty()) << key.toStdString();
    // A translation that drops or renames a placeholder fails here, because that value would then
    // never be filled in.
    EXPECT_EQ(placeholders(it.value()), placeholders(bg.value(key))) << key.toStdString();
  }
  // The same entry twice in a table would silently hide one of them.
  EXPECT_EQ(qsizetype(catalogue::enUS().size()), en.size());
  // The catalogue lists are compared with the map sizes because a repeated key collapses into one
  // map entry and makes the map smaller than its list.
  EXPECT_EQ(qsizetype(catalogue::bgBG().size()), bg.size());
}

TEST(AppLocalizations, EveryChoiceOfTheSettingsHasItsComposedLabel) {
  const auto& en = AppLocalizations::keys()["en_US"];
  const std::vector<std::pair<QString, QStringList>> composed = {
      {"app.settings.theme_", {"light", "dark", "system"}},
      {"app.settings.start_mode_", {"last", "normal", "minimized"}},
      {"app.settings.channel_", {"stable", "beta", "nightly"}},
      {"app.settings.update_", {"daily", "weekly", "monthly", "none"}},
      {"app.settings.close_confirm_", {"never", "always"}},
  };
  // Each label key is prefix plus choice, for example "app.settings.theme_" + "dark" gives
  // "app.settings.theme_dark".
  for (const auto& [prefix, values] : composed) {
    for (const QString& v : values) EXPECT_TRUE(en.contains(prefix + v)) << (prefix + v).toStdString();
  }
  // The seeded defaults are among the choices.
  const Json& defaults = ConfigService::defaultTree();
  // The default is read from ConfigService's tree and turned into text. If a default were changed
  // to a word outside the choices above, its label lookup would fail here.
  EXPECT_TRUE(en.contains("app.settings.theme_" + jsonText(defaults["appearance"]["theme_mode"])));
  EXPECT_TRUE(en.contains("app.settings.update_" + jsonText(defaults["updates"]["check_frequency"])));
  EXPECT_TRUE(en.contains("app.settings.close_confirm_" + jsonText(defaults["terminal"]["close_confirmation"])));
}

TEST(AppLocalizations, TranslateFallsBackByLanguageThenEnglishThenKey) {
  LocaleGuard guard;
  auto& l10n = AppLocalizations::instance();
  struct Case {
    QString locale;
    QString key;
    QString text;
  };
  // The chain is exact locale, then same language in any country, then English, then the key.
  // bg_MK therefore finds the Bulgarian text, de_DE gets English, and a key with no text in either
  // table comes back unchanged.
  const std::vector<Case> cases = {
      {"en_US", "app.common.done", "Done"},
      {"bg_BG", "app.common.done", "Готово"},
      {"bg", "app.common.done", "Готово"},        // same language, no country
      {"bg_MK", "app.common.cancel", "Отказ"},    // same language, other country
      {"de_DE", "app.common.done", "Done"},       // no German table: English
      {"bg_BG", "app.http.status_404", "app.http.status_404"},  // no text: the key itself
      {"en_US", "app.config.invalid_json", "app.config.invalid_json"},
  };
  for (const Case& c : cases) {
    // setLocale changes the singleton, and the static translate reads whatever locale is current,
    // so the order of these two calls matters.
    l10n.setLocale(c.locale);
    EXPECT_EQ(AppLocalizations::translate(c.key), c.text) << c.locale.toStdString() << " " << c.key.toStdString();
  }
}

TEST(AppLocalizations, PlaceholdersAreFilledAsWholeWords) {
  LocaleGuard guard;
  AppLocalizations::instance().setLocale("en_US");
  // The value for "n" replaces "@n" in the English template, giving "Slot 4".
  EXPECT_EQ(AppLocalizations::translate("app.clipboard.slot", Json{{"n", "4"}}), "Slot 4");
  // A placeholder with no value is left in the text as it is, not replaced by an empty string.
  EXPECT_EQ(AppLocalizations::translate("app.clipboard.slot", Json::object()), "Slot @n");
  // Only exact placeholder names are replaced: the "version" entry affects neither
  // @attempted_version nor @running_version, so "X" never appears.
  EXPECT_EQ(AppLocalizations::translate("app.update.apply_failed",
                                        Json{{"version", "X"}, {"attempted_version", "2.0.0"}, {"running_version", "1.9.0"}}),
            "The update to v2.0.0 did not install — pylon is still running v1.9.0. Your previous version was kept.");
  AppLocalizations::instance().setLocale("bg_BG");
  // A numeric value, here the integer 2, is written into the text as "2" just like a text value.
  EXPECT_EQ(AppLocalizations::translate("app.clipboard.copied_to_slot", Json{{"n", 2}}), "Копирано в слот 2");
}

TEST(AppLocalizations, LocaleNamesAreNormalised) {
  // Hyphens become underscores, an encoding suffix is dropped, the language is lowercased and the
  // country uppercased, and the old codes iw and in map to he and id. An empty name stays empty.
  const std::vector<std::pair<QString, QString>> cases = {
      {"bg-BG", "bg_BG"}, {"bg_BG.UTF-8", "bg_BG"}, {"EN_us", "en_US"}, {"iw_IL", "he_IL"}, {"in", "id"}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AppLocalizations::normalizeLocaleName(in), out) << in.toStdString();
}

TEST(AppLocalizations, SystemLocaleChangeSwitchesTheCatalogue) {
  LocaleGuard guard;
  auto& l10n = AppLocalizations::instance();
  l10n.setLocale("en_US");
  // The injected source stands in for the platform locale and returns "bg-BG", which must come out
  // normalised as bg_BG.
  l10n.setSystemLocaleSource([] { return QStringLiteral("bg-BG"); });
  l10n.followSystemLocale();
  // The spy is created after followSystemLocale, so it counts only the emission caused by the
  // event below.
  QSignalSpy changed(&l10n, &AppLocalizations::localeChanged);
  QEvent event(QEvent::LocaleChange);
  // sendEvent delivers synchronously to the application object, so the signal has already been
  // emitted when the next line checks the spy.
  QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed.front().front().toString(), "bg_BG");
  EXPECT_EQ(AppLocalizations::currentLocale(), "bg_BG");
  EXPECT_EQ(AppLocalizations::translate("app.common.done"), "Готово");
}

}  // namespace
}  // namespace pylon
