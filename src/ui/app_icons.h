#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <cstddef>
#include <optional>

namespace pylon {

// Icons drawn from the embedded Material Design Icons font, named as in the font's own list
// ("close", "content-copy", "check-circle", ...).
//
// A name may list alternatives separated by "|" ("restore|backup-restore"): the first one the
// installed font knows is used, so the program builds against older and newer releases of the
// font, which renamed a few icons. An unknown name draws nothing.
namespace AppIcons {

// The family name of the embedded font, loaded on first use ("" when it could not be loaded).
QString fontFamily();

// The font's code point for a name, or 0 when none of the alternatives is known.
char32_t codePoint(const QString& name);

// The glyph as a pixmap of size x size logical pixels (device pixel ratio dpr).
QPixmap pixmap(const QString& name, int size, const QColor& color, qreal dpr = 1.0);

// A PNG file (or resource) read with Qt's built-in reader only, so reading it loads no
// image-format plugin. A null pixmap when the file cannot be read.
QPixmap readPng(const QString& path);

// The program's icon for its windows, in the sizes desktops show (16 to 128 pixels). Null
// when the embedded image cannot be read.
QIcon applicationIcon();

namespace detail {
struct IconCode {
  const char* name;
  char32_t code;
};
// Generated at build time from the font's style sheet.
extern const IconCode kIconCodes[];
extern const std::size_t kIconCodeCount;
}  // namespace detail

}  // namespace AppIcons

// The icon names used across the interface, in one place.
namespace Icons {
inline const QString close = QStringLiteral("close");
inline const QString copy = QStringLiteral("content-copy");
inline const QString check = QStringLiteral("check");
inline const QString checkCircle = QStringLiteral("check-circle");
inline const QString errorOutline = QStringLiteral("alert-circle-outline");
inline const QString infoOutline = QStringLiteral("information-outline");
inline const QString openInNew = QStringLiteral("open-in-new");
inline const QString search = QStringLiteral("magnify");
inline const QString clear = QStringLiteral("close-circle");
inline const QString reset = QStringLiteral("restore|backup-restore");
inline const QString font = QStringLiteral("format-font|format-text");
}  // namespace Icons

namespace Utils {
// The icon, meant to be shown at `size` logical pixels (its natural size; it draws sharply at
// any size). Without a colour it takes the application palette's text colour when it is drawn,
// so it follows theme changes. The disabled mode draws it at 38 % opacity.
// An unknown name gives a null icon.
QIcon getIcon(const QString& name, int size = 18, std::optional<QColor> color = std::nullopt);
}  // namespace Utils

}  // namespace pylon
