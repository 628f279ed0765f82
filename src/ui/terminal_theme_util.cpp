/*
 * Turns a pane's appearance settings into a terminal palette by overriding the default colours
 * and, in monochrome mode, greying the fixed colour tables.
 */
#include "ui/terminal_theme_util.h"

#include "ui/color_util.h"
#include "util/utils.h"

namespace pylon::TerminalThemeUtil {

namespace {
QRgb grey(QRgb color) { return Utils::toGrayscale(QColor::fromRgba(color)).rgba(); }
}  // namespace

TerminalPalette build(const PaneAppearance& appearance, bool monochrome) {
  TerminalPalette palette;
  // Colour texts are trimmed before parsing; one that does not parse leaves the default colour in
  // place.
  if (const auto background = Utils::parseColor(appearance.background.trimmed())) {
    palette.background = background->rgba();
  }
  if (const auto foreground = Utils::parseColor(appearance.foreground.trimmed())) {
    palette.foreground = foreground->rgba();
    palette.cursor = foreground->rgba();
  }
  palette.monochrome = monochrome;
  if (monochrome) {
    // Selection, cursor, text and background are left alone; the stored flag covers the other
    // colours a program asks for.
    for (QRgb& color : palette.ansi) color = grey(color);
    palette.searchHitBackground = grey(palette.searchHitBackground);
    palette.searchHitBackgroundCurrent = grey(palette.searchHitBackgroundCurrent);
    palette.searchHitForeground = grey(palette.searchHitForeground);
  }
  return palette;
}

}  // namespace pylon::TerminalThemeUtil
