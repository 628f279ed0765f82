#include "ui/color_util.h"

namespace pylon::Utils {

std::optional<QColor> parseColor(const QString& text) {
  QString hex = text.startsWith('#') ? text.mid(1) : text;
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  bool ok = false;
  const uint n = hex.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  for (QChar c : hex) {  // toUInt would accept a sign or spaces; only hex digits are allowed
    if (!isxdigit(c.toLatin1())) return std::nullopt;
  }
  return hex.size() == 6 ? QColor::fromRgba(0xFF000000u | n) : QColor::fromRgba(n);
}

QColor toGrayscale(const QColor& color) {
  const int g = qRound(0.299 * color.red() + 0.587 * color.green() + 0.114 * color.blue());
  return QColor(g, g, g, color.alpha());
}

}  // namespace pylon::Utils
