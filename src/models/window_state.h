#pragma once

#include "util/json.h"

namespace pylon {

// The saved window placement, kept as six keys of the "window" configuration section.
struct WindowState {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool isMaximized = false;
  bool isFullScreen = false;

  // Missing or malformed values read as 0 and false.
  static WindowState fromMap(const Json& map);
  // Exactly the six geometry keys.
  Json toMap() const;

  bool operator==(const WindowState&) const = default;
};

}  // namespace pylon
