#pragma once

#include <QString>
#include <optional>

#include "util/json.h"

namespace pylon {

// One pane's colour and font overrides; empty texts and a size of 0 mean "use the default".
struct PaneAppearance {
  QString background;
  QString foreground;
  QString fontFamily;
  double fontSize = 0;

  struct Changes {
    std::optional<QString> background;
    std::optional<QString> fontFamily;
    std::optional<double> fontSize;
    std::optional<QString> foreground;
  };
  // Each given value replaces the old one (an empty text resets that override).
  PaneAppearance copyWith(const Changes& changes) const;

  Json toMap() const;
  static PaneAppearance fromMap(const Json& map);
  bool operator==(const PaneAppearance&) const = default;
};

}  // namespace pylon
