/*
 * Checks TerminalThemeUtil::build, which turns a PaneAppearance's background and foreground texts
 * and a monochrome flag into a TerminalPalette. With no overrides the result must equal a
 * default-constructed palette. Overrides are accepted only as six- or eight-digit hex text; the
 * foreground also sets the cursor. Monochrome greys the ANSI and search-hit colours but leaves the
 * pane's own colours, the cursor and the selection alone.
 */
#include <gtest/gtest.h>

#include "ui/terminal_theme_util.h"

using namespace pylon;

namespace {
// An empty text means "no override" for that colour, so leaving out the foreground keeps the
// default.
PaneAppearance withColors(const QString& background, const QString& foreground = {}) {
  PaneAppearance appearance;
  appearance.background = background;
  appearance.foreground = foreground;
  return appearance;
}
}  // namespace

TEST(TerminalThemeUtilTest, NoOverridesGiveTheDefaultPalette) {
  // The explicit values pin the defaults that the other tests compare against.
  const TerminalPalette palette = TerminalThemeUtil::build(PaneAppearance{}, false);
  EXPECT_EQ(palette, TerminalPalette{});
  EXPECT_EQ(palette.background, 0xFF1E1E1Eu);
  EXPECT_EQ(palette.foreground, 0xFFCCCCCCu);
  EXPECT_EQ(palette.cursor, 0xAAAEAFADu);
  EXPECT_EQ(palette.ansi[1], 0xFFCD3131u);
  EXPECT_EQ(palette.ansi[15], 0xFFFFFFFFu);
}

// Only hex text counts as a colour. Anything else, including an empty text, leaves the default
// 0xFF1E1E1E. A background override never touches the foreground or the cursor.
TEST(TerminalThemeUtilTest, BackgroundOverrideTakesOnlyColourTexts) {
  const struct {
    const char* text;
    QRgb expected;
  } cases[] = {
      {"#102030", 0xFF102030},    // six digits: opaque
      {"802a2b2c", 0x802A2B2C},   // eight digits: alpha first, half transparent
      {" #102030 ", 0xFF102030},  // blanks around it are trimmed
      {"red", 0xFF1E1E1E},        // a colour name is ignored
      {"#12345", 0xFF1E1E1E},     // five digits are ignored
      {"", 0xFF1E1E1E},
  };
  for (const auto& c : cases) {
    // The case texts are char pointers, so they are turned into QString with fromLatin1 before
    // being used as the background.
    const TerminalPalette palette = TerminalThemeUtil::build(withColors(QString::fromLatin1(c.text)), false);
    EXPECT_EQ(palette.background, c.expected) << c.text;
    EXPECT_EQ(palette.foreground, 0xFFCCCCCCu) << c.text;
    EXPECT_EQ(palette.cursor, 0xAAAEAFADu) << c.text;
  }
}

// A foreground override is copied into the cursor only. The selection keeps its default
// 0xAAAEAFAD, and the background and ANSI table stay at their defaults.
TEST(TerminalThemeUtilTest, TextColourOverrideAlsoColoursTheCursor) {
  const TerminalPalette palette = TerminalThemeUtil::build(withColors({}, "#00FF00"), false);
  EXPECT_EQ(palette.foreground, 0xFF00FF00u);
  EXPECT_EQ(palette.cursor, 0xFF00FF00u);
  EXPECT_EQ(palette.selection, 0xAAAEAFADu);
  EXPECT_EQ(palette.background, 0xFF1E1E1Eu);
  EXPECT_EQ(palette.ansi, TerminalPalette{}.ansi);
}

// Each greyed ANSI entry has equal red, green and blue and full alpha. Black and white come out
// unchanged.
TEST(TerminalThemeUtilTest, MonochromeGreysThePaletteButKeepsThePanesOwnColours) {
  const TerminalPalette palette = TerminalThemeUtil::build(withColors("#204080", "#FF8000"), true);
  // Red 0xCD3131: 0.299*205 + 0.587*49 + 0.114*49 = 95.6, a grey of 96 on all three channels.
  EXPECT_EQ(palette.ansi[1], 0xFF606060u);
  for (QRgb color : palette.ansi) {
    EXPECT_EQ(qRed(color), qGreen(color));
    EXPECT_EQ(qGreen(color), qBlue(color));
    EXPECT_EQ(qAlpha(color), 255);
  }
  EXPECT_EQ(palette.ansi[0], 0xFF000000u);
  EXPECT_EQ(palette.ansi[15], 0xFFFFFFFFu);
  // The three search-hit colours must be grey too: red equals blue and green equals blue.
  for (QRgb color : {palette.searchHitBackground, palette.searchHitBackgroundCurrent, palette.searchHitForeground}) {
    EXPECT_EQ(qRed(color), qBlue(color));
    EXPECT_EQ(qGreen(color), qBlue(color));
  }
  // This shows the search background was actually changed, not already grey by default.
  EXPECT_NE(palette.searchHitBackground, TerminalPalette{}.searchHitBackground);
  // The pane's own colours, and the cursor and selection, stay coloured.
  EXPECT_EQ(palette.background, 0xFF204080u);
  EXPECT_EQ(palette.foreground, 0xFFFF8000u);
  EXPECT_EQ(palette.cursor, 0xFFFF8000u);
  EXPECT_EQ(palette.selection, 0xAAAEAFADu);
}
