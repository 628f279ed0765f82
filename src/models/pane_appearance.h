#pragma once

#include <QString>

namespace pylon {

// One pane's colour and font overrides; empty texts and a size of 0 or less mean "use the
// defaults".
struct PaneAppearance {
  QString background;
  QString foreground;
  QString fontFamily;
  double fontSize = 0;

  bool operator==(const PaneAppearance&) const = default;
};

}  // namespace pylon
