/*
 * Pins the theme layer: the fixed signal colours of each theme, blending between colour sets,
 * picking dark or light from a mode and the system palette, the grey schemes and the Qt palette
 * built from them, and reading the mode from stored settings. applyMode changes the
 * application-wide palette, so a test that calls it leaves that state behind. It also checks how a
 * Result is turned into detail text.
 */
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "services/config_service.h"
#include "ui/app_theme.h"
#include "ui/notices.h"

using namespace pylon;

TEST(AppThemeTest, SignalColoursPerTheme) {
  EXPECT_EQ(AppTheme::lightTheme().colors, AppColors::light());
  EXPECT_EQ(AppTheme::darkTheme().colors, AppColors::dark());
  EXPECT_EQ(AppColors::light().info.rgba(), 0xFF2196F3u);
  EXPECT_EQ(AppColors::light().success.rgba(), 0xFF43A047u);
  EXPECT_EQ(AppColors::light().error.rgba(), 0xFFE53935u);
  EXPECT_EQ(AppColors::dark().info.rgba(), 0xFF64B5F6u);
  EXPECT_EQ(AppColors::dark().success.rgba(), 0xFF81C784u);
  EXPECT_EQ(AppColors::dark().error.rgba(), 0xFFEF5350u);
}

TEST(AppThemeTest, LerpInterpolatesEachColour) {
  // The three colours are given in order info, success, error.
  const AppColors from{QColor(0, 0, 0), QColor(100, 100, 100), QColor(255, 0, 0, 0)};
  const AppColors to{QColor(200, 100, 50), QColor(0, 0, 0), QColor(255, 255, 255, 255)};
  EXPECT_EQ(from.lerp(to, 0.0), from);
  EXPECT_EQ(from.lerp(to, 1.0), to);
  const AppColors half = from.lerp(to, 0.5);
  EXPECT_EQ(half.info, QColor(100, 50, 25));
  EXPECT_EQ(half.success, QColor(50, 50, 50));
  // Alpha is blended too; 0 to 255 at one half is 127.5, which comes out as 128.
  EXPECT_EQ(half.error, QColor(255, 128, 128, 128));
  // Past the ends the channels stay within 0..255.
  EXPECT_EQ(from.lerp(to, 2.0).info, QColor(255, 200, 100));
  // Nothing to interpolate towards: unchanged.
  EXPECT_EQ(AppColors::dark().lerp(std::nullopt, 0.7), AppColors::dark());
}

TEST(AppThemeTest, ModeResolvesAgainstTheSystemPalette) {
  QPalette darkSystem;
  darkSystem.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  QPalette lightSystem;
  lightSystem.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
  const struct {
    ThemeMode mode;
    const QPalette* system;
    bool dark;
  } cases[] = {
      {ThemeMode::light, &darkSystem, false}, {ThemeMode::dark, &lightSystem, true},
      {ThemeMode::system, &darkSystem, true}, {ThemeMode::system, &lightSystem, false},
  };
  // An explicit light or dark mode ignores the palette; only system mode reads it, taking the 0x20
  // grey window as dark and the 0xEF one as light.
  for (const auto& c : cases) EXPECT_EQ(AppTheme::resolveDark(c.mode, *c.system), c.dark) << int(c.mode);
}

TEST(AppThemeTest, SchemesAreNeutralGreysWithReadableText) {
  for (const AppTheme* theme : {&AppTheme::lightTheme(), &AppTheme::darkTheme()}) {
    // Each of these colours must have equal red, green and blue channels, that is, be a pure grey.
    for (const QColor& c : {theme->primary, theme->surface, theme->onSurface, theme->outline, theme->surfaceContainerHigh}) {
      EXPECT_EQ(c.red(), c.green());
      EXPECT_EQ(c.green(), c.blue());
    }
    // QColor lightness runs 0..255, so text must differ from its surface by over 180 and text on
    // primary by over 120.
    EXPECT_GT(std::abs(theme->surface.lightness() - theme->onSurface.lightness()), 180);
    EXPECT_GT(std::abs(theme->primary.lightness() - theme->onPrimary.lightness()), 120);
    const QPalette palette = theme->palette();
    // palette() maps the scheme onto Qt roles: Window from surface, WindowText from onSurface,
    // Highlight from primary.
    EXPECT_EQ(palette.color(QPalette::Window), theme->surface);
    EXPECT_EQ(palette.color(QPalette::WindowText), theme->onSurface);
    EXPECT_EQ(palette.color(QPalette::Highlight), theme->primary);
  }
  EXPECT_GT(AppTheme::lightTheme().surface.lightness(), AppTheme::darkTheme().surface.lightness());
  EXPECT_TRUE(AppTheme::darkTheme().isDark);
  EXPECT_FALSE(AppTheme::lightTheme().isDark);
}

TEST(AppThemeTest, ApplyingAModeSwitchesTheApplicationPalette) {
  // applyMode sets the application palette, the current theme and the current signal colours
  // together; the test ends on light, the mode the notice tests also apply.
  AppTheme::applyMode(ThemeMode::dark);
  EXPECT_TRUE(AppTheme::current().isDark);
  EXPECT_EQ(AppTheme::currentColors(), AppColors::dark());
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), AppTheme::darkTheme().surface);
  AppTheme::applyMode(ThemeMode::light);
  EXPECT_FALSE(AppTheme::current().isDark);
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), AppTheme::lightTheme().surface);
}

TEST(ErrorDetailsTest, CodeFirstThenDataByKey) {
  // No result, or a success with no data, gives empty details.
  EXPECT_EQ(Utils::buildErrorDetails(std::nullopt), "");
  EXPECT_EQ(Utils::buildErrorDetails(Result::ok()), "");
  const Result failure = Result::error("c", {.data = Json{{"b", 2}, {"a", 1}}});
  // The code line comes first, then one line per data key in key order, a before b, although b was
  // given first.
  EXPECT_EQ(Utils::buildErrorDetails(failure), "code: c\na: 1\nb: 2");
  const Result noCode = Result::ok("", Json{{"path", "/tmp/x"}, {"cause", "disk full"}, {"list", Json::array({1, 2})}});
  // With an empty code there is no code line; strings show without quotes and an array as compact
  // JSON.
  EXPECT_EQ(Utils::buildErrorDetails(noCode), "cause: disk full\nlist: [1,2]\npath: /tmp/x");
}

TEST(AppThemeTest, ModeComesFromTheAppearanceSetting) {
  ConfigService store(ConfigService::Options{[] { return QString(); }, std::chrono::milliseconds(10)});
  // Nothing stored falls back to system mode.
  EXPECT_EQ(AppTheme::modeFromConfig(store), ThemeMode::system);  // nothing stored
  const std::pair<const char*, ThemeMode> cases[] = {
      {"dark", ThemeMode::dark}, {"light", ThemeMode::light}, {"system", ThemeMode::system},
      {"Dark", ThemeMode::system}, {"", ThemeMode::system},
  };
  // Only the exact lowercase words are recognised: "Dark" and an empty string both fall back to
  // system.
  for (const auto& [stored, mode] : cases) {
    store.setSectionValue("theme_mode", "appearance", Json(stored));
    EXPECT_EQ(AppTheme::modeFromConfig(store), mode) << stored;
  }
}
