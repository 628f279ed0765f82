#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <optional>

#include "util/utils.h"

namespace pylon {

class ConfigService;

// The three signal colours of notices and the error dialog.
struct AppColors {
  QColor info;
  QColor success;
  QColor error;

  static AppColors light();
  static AppColors dark();

  // Each colour interpolated linearly by t (0 gives these colours, 1 gives other's; channels
  // are clamped to 0..255 when t lies outside 0..1). Without other the colours stay as they are.
  AppColors lerp(const std::optional<AppColors>& other, double t) const;

  bool operator==(const AppColors&) const = default;
};

// One application theme: a neutral grey colour scheme (tones of grey in the roles the interface
// draws with), its signal colours, and the Qt palette and style sheet made from them.
struct AppTheme {
  bool isDark = false;

  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor surface, onSurface, onSurfaceVariant;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
      surfaceContainerHighest;
  QColor outline, outlineVariant;
  QColor error, onError;
  QColor inverseSurface, onInverseSurface;

  AppColors colors;

  QColor divider() const { return outlineVariant; }
  // Text and borders of disabled controls: on-surface at 38 %.
  QColor disabled() const;

  QPalette palette() const;
  QString styleSheet() const;

  // The two themes, each made once on first use.
  static const AppTheme& lightTheme();
  static const AppTheme& darkTheme();

  // The theme the application shows now (the light one until a mode is applied).
  static const AppTheme& current();
  // AppColors of the current theme.
  static AppColors currentColors() { return current().colors; }

  // Light or dark for a mode; `system` follows the lightness of the system palette's window.
  static bool resolveDark(ThemeMode mode, const QPalette& systemPalette);
  // The "appearance" / "theme_mode" setting ("light", "dark", anything else: system).
  static ThemeMode modeFromConfig(const ConfigService& config);

  // Switches the application's theme: palette, style sheet and the current theme. With
  // `system`, later changes of the system's light or dark palette are followed.
  static void applyMode(ThemeMode mode);
  static ThemeMode mode();

  // A colour as style sheets write it: "rgba(r, g, b, a)".
  static QString cssColor(const QColor& color);

  // Text styles in logical pixels.
  static QFont titleFont();   // dialog titles
  static QFont bodyFont();    // 14
  static QFont smallFont();   // 12
};

}  // namespace pylon
