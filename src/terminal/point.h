#pragma once

#include <compare>
#include <cstdint>

namespace pylon::vt {

// A cell of the buffer by absolute line number: it keeps its number while output scrolls the
// line into the scrollback, so a Point stays on its text.
struct Point {
  int64_t line = 0;  // absolute line number
  int col = 0;
  auto operator<=>(const Point&) const = default;
};

}  // namespace pylon::vt
