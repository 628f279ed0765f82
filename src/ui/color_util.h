// Colours written as text by users and stored files.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace pylon::Utils {

// "#RRGGBB", "RRGGBB", "#AARRGGBB" or "AARRGGBB" (hex digits only); none for anything else.
std::optional<QColor> parseColor(const QString& text);
// The luminance of a colour as a grey of the same alpha.
QColor toGrayscale(const QColor& color);

}  // namespace pylon::Utils
