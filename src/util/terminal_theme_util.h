#pragma once

#include <QRgb>
#include <array>

#include "models/pane_appearance.h"

namespace pylon {

// The ARGB colours of one pane's terminal. The field names match the terminal view's theme, so
// `palette.to<TerminalTheme>()` fills one.
struct TerminalPalette {
  QRgb cursor = 0xAAAEAFAD;
  QRgb selection = 0xAAAEAFAD;
  QRgb foreground = 0xFFCCCCCC;
  QRgb background = 0xFF1E1E1E;
  // black, red, green, yellow, blue, magenta, cyan, white, then their bright forms
  std::array<QRgb, 16> ansi = {
      0xFF000000, 0xFFCD3131, 0xFF0DBC79, 0xFFE5E510, 0xFF2472C8, 0xFFBC3FBC, 0xFF11A8CD, 0xFFE5E5E5,
      0xFF666666, 0xFFF14C4C, 0xFF23D18B, 0xFFF5F543, 0xFF3B8EEA, 0xFFD670D6, 0xFF29B8DB, 0xFFFFFFFF,
  };
  QRgb searchHitBackground = 0xFFFFFF2B;
  QRgb searchHitBackgroundCurrent = 0xFF31FF26;
  QRgb searchHitForeground = 0xFF000000;

  template <typename Theme>
  Theme to() const {
    Theme theme;
    theme.cursor = cursor;
    theme.selection = selection;
    theme.foreground = foreground;
    theme.background = background;
    for (std::size_t i = 0; i < ansi.size(); ++i) theme.ansi[i] = ansi[i];
    theme.searchHitBackground = searchHitBackground;
    theme.searchHitBackgroundCurrent = searchHitBackgroundCurrent;
    theme.searchHitForeground = searchHitForeground;
    return theme;
  }

  bool operator==(const TerminalPalette&) const = default;
};

namespace TerminalThemeUtil {

// A pane's terminal colours: the dark default palette with the pane's background and text
// colour overrides (a colour text that does not parse is ignored; the cursor follows the text
// colour). In monochrome mode the sixteen palette colours and the search-hit colours turn
// grey; the pane's own cursor, selection, text and background colours stay as they are.
TerminalPalette build(const PaneAppearance& appearance, bool monochrome);

}  // namespace TerminalThemeUtil

}  // namespace pylon
