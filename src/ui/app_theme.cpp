/*
 * Builds a light and a dark theme from grey tonal roles plus three accent colours, and turns a
 * theme into a Qt palette and a style sheet. A hidden switcher, created on first use as a child of
 * the application, picks the theme from the mode (light, dark, or the system palette's lightness),
 * installs the Fusion-based style once, then sets palette and style sheet together.
 * AppTheme::current() reads the switcher's choice, and in system mode the switcher re-applies
 * after the platform reports a theme change.
 */
#include "ui/app_theme.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyleFactory>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "services/config_service.h"
#include "ui/app_icons.h"

namespace pylon {

namespace {

// The grey of a tone (0 black .. 100 white), a perceptual lightness L*: tones of one palette are
// evenly spaced to the eye, like the tonal palettes of a seed-based scheme of a grey seed.
QColor tone(double t) {
  // Inverts CIE lightness to relative luminance, then encodes it with the sRGB transfer curve;
  // e.g. tone 50 gives y ≈ 0.184, v ≈ 0.466 and grey 119. Tones outside 0..100 are clamped, so 0
  // is black and 100 white.
  const double l = std::clamp(t, 0.0, 100.0);
  const double y = l > 8.0 ? std::pow((l + 16.0) / 116.0, 3.0) : l / 903.2962962;
  const double v = y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1.0 / 2.4) - 0.055;
  const int g = std::clamp(int(std::lround(v * 255.0)), 0, 255);
  return QColor(g, g, g);
}

QColor withAlpha(QColor color, int alpha) {
  color.setAlpha(alpha);
  return color;
}

QString css(const QColor& c) { return AppTheme::cssColor(c); }

// The tone of each role; the error colours are the standard error palette's.
struct RoleTones {
  // Tones for the grey roles, passed to tone(); the two error fields are finished ARGB colours
  // instead.
  double primary, onPrimary, primaryContainer, onPrimaryContainer;
  double surface, onSurface, onSurfaceVariant;
  double containerLowest, containerLow, container, containerHigh, containerHighest;
  double outline, outlineVariant, inverseSurface, onInverseSurface;
  QRgb error, onError;
};
// Values fill the fields positionally in declaration order, so reordering the struct changes every
// theme.
constexpr RoleTones kLightTones{40, 100, 90, 10, 98, 10, 30, 100, 96, 94, 92, 90, 50, 80, 20, 95, 0xFFBA1A1A, 0xFFFFFFFF};
constexpr RoleTones kDarkTones{80, 20, 30, 90, 6, 90, 80, 4, 10, 12, 17, 22, 60, 30, 90, 20, 0xFFFFB4AB, 0xFF690005};

// Every role except the error and accent colours becomes a grey, primary included.
AppTheme makeTheme(bool dark) {
  const RoleTones& r = dark ? kDarkTones : kLightTones;
  AppTheme t;
  t.isDark = dark;
  t.primary = tone(r.primary);
  t.onPrimary = tone(r.onPrimary);
  t.primaryContainer = tone(r.primaryContainer);
  t.onPrimaryContainer = tone(r.onPrimaryContainer);
  t.surface = tone(r.surface);
  t.onSurface = tone(r.onSurface);
  t.onSurfaceVariant = tone(r.onSurfaceVariant);
  t.surfaceContainerLowest = tone(r.containerLowest);
  t.surfaceContainerLow = tone(r.containerLow);
  t.surfaceContainer = tone(r.container);
  t.surfaceContainerHigh = tone(r.containerHigh);
  t.surfaceContainerHighest = tone(r.containerHighest);
  t.outline = tone(r.outline);
  t.outlineVariant = tone(r.outlineVariant);
  t.inverseSurface = tone(r.inverseSurface);
  t.onInverseSurface = tone(r.onInverseSurface);
  t.error = QColor::fromRgba(r.error);
  t.onError = QColor::fromRgba(r.onError);
  t.colors = dark ? AppColors::dark() : AppColors::light();
  return t;
}

// Rounds and clamps each channel; e.g. a = 0, b = 255, t = 0.08 gives 20.4, stored as 20.
int lerpChannel(int a, int b, double t) { return std::clamp(int(std::lround(a + (b - a) * t)), 0, 255); }

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

// Fusion, with the overflow arrows of tool bars and menu bars drawn from the icon font.
// Fusion's own arrows are image files, and reading the first one loads every image format
// plugin Qt has: milliseconds of the start, since each menu bar makes its overflow button (and
// asks for the arrow) as it is created, long before the arrow is ever shown.
class AppStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  // Only the two extension arrows are replaced, mirrored for right-to-left layouts; the direction
  // comes from the option when one is given, otherwise from the application. Every other icon
  // comes from the proxied Fusion style.
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
    const bool rightToLeft = (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
    if (icon == SP_ToolBarHorizontalExtensionButton)
      return Utils::getIcon(rightToLeft ? QStringLiteral("chevron-double-left") : QStringLiteral("chevron-double-right"), 16);
    if (icon == SP_ToolBarVerticalExtensionButton) return Utils::getIcon(QStringLiteral("chevron-double-down"), 16);
    return QProxyStyle::standardIcon(icon, option, widget);
  }
};

// Applies the current mode to the application and, in system mode, re-applies it when the
// platform reports a theme change.
class ThemeSwitcher final : public QObject {
 public:
  // Allocated once and parented to the application, so it is deleted with it; its constructor
  // dereferences qApp, which must therefore exist.
  static ThemeSwitcher& instance() {
    static ThemeSwitcher* switcher = new ThemeSwitcher(qApp);
    return *switcher;
  }

  ThemeMode mode = ThemeMode::system;
  const AppTheme* current = &AppTheme::lightTheme();

  void apply(ThemeMode newMode) {
    // The mode is kept even when there is no QApplication yet, so mode() reports it.
    mode = newMode;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    if (!m_styled) {
      // Fusion draws every control from the palette, so both themes look alike on every system.
      if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(new AppStyle(fusion));
      m_styled = true;
    }
    const AppTheme& theme = AppTheme::resolveDark(mode, systemPalette()) ? AppTheme::darkTheme() : AppTheme::lightTheme();
    // A call that resolves to the theme already set does nothing, so a re-apply after a theme
    // event that changes nothing does not reset palette and style sheet.
    if (&theme == current && m_applied) return;
    current = &theme;
    m_applied = true;
    // While m_inApply is set, eventFilter() ignores any ThemeChange delivered during these calls.
    m_inApply = true;
    QApplication::setPalette(theme.palette());
    app->setStyleSheet(theme.styleSheet());
    m_inApply = false;
  }

 protected:
  // Sees the events of every object; only ThemeChange in system mode counts, and m_pending lets
  // one queued re-apply stand for the events sent to all windows.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ThemeChange && mode == ThemeMode::system && !m_inApply && !m_pending) {
      // One change reaches every window; re-apply once, after all of them.
      m_pending = true;
      // The zero-delay timer fires once control returns to the event loop, after the burst of
      // per-window events.
      QTimer::singleShot(0, this, [this] {
        m_pending = false;
        apply(mode);
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  explicit ThemeSwitcher(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

  // The system's own palette: the application palette as it is before ours is set; once ours is
  // set, it is taken away for a moment to read what lies under it.
  QPalette systemPalette() {
    // Before the first apply the application palette is still the platform's own, so it is
    // returned as is.
    if (!m_applied) return QGuiApplication::palette();
    m_inApply = true;
    // A default-constructed palette brings back the platform's for the read; ours is set again at
    // once, inside m_inApply so the filter ignores the swap.
    QApplication::setPalette(QPalette());
    QPalette system = QGuiApplication::palette();
    QApplication::setPalette(current->palette());
    m_inApply = false;
    return system;
  }

  bool m_styled = false;
  bool m_applied = false;
  bool m_inApply = false;
  bool m_pending = false;
};

}  // namespace

AppColors AppColors::light() { return {QColor::fromRgba(0xFF2196F3), QColor::fromRgba(0xFF43A047), QColor::fromRgba(0xFFE53935)}; }
AppColors AppColors::dark() { return {QColor::fromRgba(0xFF64B5F6), QColor::fromRgba(0xFF81C784), QColor::fromRgba(0xFFEF5350)}; }

AppColors AppColors::lerp(const std::optional<AppColors>& other, double t) const {
  if (!other) return *this;
  return {lerpColor(info, other->info, t), lerpColor(success, other->success, t), lerpColor(error, other->error, t)};
}

// onSurface at alpha 97 of 255, about 38 % opacity.
QColor AppTheme::disabled() const { return withAlpha(onSurface, 97); }

QPalette AppTheme::palette() const {
  QPalette p;
  // Sets the role in all three colour groups, so inactive windows look like active ones; the
  // disabled group is overridden below for text and highlight.
  const auto both = [&p](QPalette::ColorRole role, const QColor& color) {
    p.setColor(QPalette::Active, role, color);
    p.setColor(QPalette::Inactive, role, color);
    p.setColor(QPalette::Disabled, role, color);
  };
  both(QPalette::Window, surface);
  both(QPalette::WindowText, onSurface);
  both(QPalette::Base, surfaceContainerLowest);
  both(QPalette::AlternateBase, surfaceContainerLow);
  both(QPalette::Text, onSurface);
  both(QPalette::PlaceholderText, withAlpha(onSurfaceVariant, 160));
  both(QPalette::Button, surfaceContainerHigh);
  both(QPalette::ButtonText, onSurface);
  both(QPalette::BrightText, error);
  both(QPalette::Highlight, primary);
  both(QPalette::HighlightedText, onPrimary);
  both(QPalette::ToolTipBase, inverseSurface);
  both(QPalette::ToolTipText, onInverseSurface);
  both(QPalette::Link, colors.info);
  both(QPalette::LinkVisited, colors.info);
  both(QPalette::Light, surfaceContainerHighest);
  both(QPalette::Midlight, surfaceContainerHigh);
  both(QPalette::Mid, outlineVariant);
  both(QPalette::Dark, outline);
  both(QPalette::Shadow, QColor(0, 0, 0));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabled());
  }
  p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(onSurface, 31));
  return p;
}

QString AppTheme::styleSheet() const {
  // Hover and pressed are onSurface at alpha 20 and 31, laid over the background; focus uses the
  // info accent.
  const QColor hover = withAlpha(onSurface, 20);
  const QColor pressed = withAlpha(onSurface, 31);
  const QColor focus = colors.info;
  QString s;
  s += QStringLiteral("QToolTip { color: %1; background: %2; border: none; padding: 4px 6px; }\n")
           .arg(css(onInverseSurface), css(inverseSurface));
  // Focus widens the border by one pixel and takes one pixel off the padding, so the label stays
  // put; the text and line-edit rules below do the same.
  s += QStringLiteral(
           "QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 8px;"
           " padding: 6px 14px; }\n"
           "QPushButton:hover { background: %3; }\n"
           "QPushButton:pressed { background: %4; }\n"
           "QPushButton:focus { border: 2px solid %5; padding: 5px 13px; }\n"
           "QPushButton:disabled { color: %6; border-color: %7; }\n")
           .arg(css(onSurface), css(outline), css(hover), css(pressed), css(focus), css(disabled()),
                css(withAlpha(onSurface, 31)));
  // Filled buttons shift on hover and press by mixing primary 8 % and 16 % towards onPrimary.
  s += QStringLiteral(
           "QPushButton[kind=\"filled\"] { color: %1; background: %2; border-color: %2; }\n"
           "QPushButton[kind=\"filled\"]:hover { background: %3; }\n"
           "QPushButton[kind=\"filled\"]:pressed { background: %4; }\n"
           "QPushButton[kind=\"filled\"]:focus { border-color: %5; }\n")
           .arg(css(onPrimary), css(primary), css(lerpColor(primary, onPrimary, 0.08)),
                css(lerpColor(primary, onPrimary, 0.16)), css(focus));
  s += QStringLiteral(
           "QPushButton[kind=\"text\"] { color: %1; border-color: transparent; padding: 6px 10px; }\n"
           "QPushButton[kind=\"text\"]:focus { border-color: %2; padding: 5px 9px; }\n")
           .arg(css(primary), css(focus));
  s += QStringLiteral(
           "QToolButton[kind=\"icon\"] { border: 1px solid transparent; border-radius: 6px; padding: 2px; }\n"
           "QToolButton[kind=\"icon\"]:hover { background: %1; }\n"
           "QToolButton[kind=\"icon\"]:focus { border-color: %2; }\n")
           .arg(css(hover), css(focus));
  // A line edit whose "invalid" property is "true" gets a two-pixel error border, with the same
  // padding shift as focus.
  s += QStringLiteral(
           "QLineEdit, QPlainTextEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
           " padding: 6px 8px; selection-background-color: %4; selection-color: %5; }\n"
           "QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid %4; padding: 5px 7px; }\n"
           "QLineEdit[invalid=\"true\"] { border: 2px solid %6; padding: 5px 7px; }\n")
           .arg(css(onSurface), css(surfaceContainerLowest), css(outline), css(primary), css(onPrimary), css(error));
  return s;
}

// Built once on first use and never changed, so returned references stay valid; ThemeSwitcher
// compares them by address.
const AppTheme& AppTheme::lightTheme() {
  static const AppTheme theme = makeTheme(false);
  return theme;
}

const AppTheme& AppTheme::darkTheme() {
  static const AppTheme theme = makeTheme(true);
  return theme;
}

const AppTheme& AppTheme::current() {
  // Without an application the switcher cannot be created, since its constructor installs a filter
  // on qApp.
  if (!QCoreApplication::instance()) return lightTheme();
  return *ThemeSwitcher::instance().current;
}

bool AppTheme::resolveDark(ThemeMode mode, const QPalette& systemPalette) {
  switch (mode) {
    case ThemeMode::light: return false;
    case ThemeMode::dark: return true;
    case ThemeMode::system: break;
  }
  // System mode goes dark when the window colour's HSL lightness is below 128 of 255; e.g.
  // lightness 40 gives the dark theme.
  return systemPalette.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

ThemeMode AppTheme::modeFromConfig(const ConfigService& config) {
  return Utils::parseThemeMode(toJson(config.get(Settings::themeMode)));
}

void AppTheme::applyMode(ThemeMode mode) { ThemeSwitcher::instance().apply(mode); }

ThemeMode AppTheme::mode() { return ThemeSwitcher::instance().mode; }

QString AppTheme::cssColor(const QColor& c) {
  // Alpha is written as an integer 0 to 255, e.g. rgba(119, 119, 119, 20).
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Copies the application font and sets only its pixel size (20, 14 and 12 for title, body and
// small), so family and style follow the application font at the time of the call.
QFont AppTheme::titleFont() {
  QFont font = QGuiApplication::font();
  font.setPixelSize(20);
  return font;
}

QFont AppTheme::bodyFont() {
  QFont font = QGuiApplication::font();
  font.setPixelSize(14);
  return font;
}

QFont AppTheme::smallFont() {
  QFont font = QGuiApplication::font();
  font.setPixelSize(12);
  return font;
}

}  // namespace pylon
