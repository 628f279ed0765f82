#pragma once

#include <QRgb>
#include <array>
#include <cstdint>

namespace pylon {

// ARGB colours of a terminal.
struct TerminalTheme {
  QRgb cursor = 0xAAAEAFAD;
  QRgb selection = 0xAAAEAFAD;
  QRgb foreground = 0xFFCCCCCC;
  QRgb background = 0xFF1E1E1E;
  std::array<QRgb, 16> ansi = {
      0xFF000000, 0xFFCD3131, 0xFF0DBC79, 0xFFE5E510, 0xFF2472C8, 0xFFBC3FBC, 0xFF11A8CD, 0xFFE5E5E5,
      0xFF666666, 0xFFF14C4C, 0xFF23D18B, 0xFFF5F543, 0xFF3B8EEA, 0xFFD670D6, 0xFF29B8DB, 0xFFFFFFFF,
  };
  QRgb searchHitBackground = 0xFFFFFF2B;
  QRgb searchHitBackgroundCurrent = 0xFF31FF26;
  QRgb searchHitForeground = 0xFF000000;
  // Every colour a program asks for (16, 256 and 24-bit colours, underline colours) is drawn
  // as its grey; the pane's own text, background, cursor and selection colours stay.
  bool monochrome = false;

  // The colour of a packed engine colour (vt::color), `fallback` for the default colour
  // (which monochrome leaves as it is).
  QRgb resolve(uint32_t packed, QRgb fallback) const;

  bool operator==(const TerminalTheme&) const = default;
};

}  // namespace pylon
