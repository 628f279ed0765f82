/*
 * Reads and writes the six-key window placement. Reading goes through parseMap, so an input that
 * is not an object reads as all zeros and false.
 */
#include "models/window_state.h"

#include "util/utils.h"

namespace pylon {

WindowState WindowState::fromMap(const Json& map) {
  const Json m = Utils::parseMap(map);
  auto get = [&m](const char* key) { return m.contains(key) ? m.at(key) : Json(); };
  WindowState s;
  s.x = Utils::parseDouble(get("x"), 0);
  s.y = Utils::parseDouble(get("y"), 0);
  s.width = Utils::parseDouble(get("width"), 0);
  s.height = Utils::parseDouble(get("height"), 0);
  s.isMaximized = Utils::parseBool(get("is_maximized"), false);
  s.isFullScreen = Utils::parseBool(get("is_full_screen"), false);
  return s;
}

Json WindowState::toMap() const {
  // The keys are the same names that fromMap looks up.
  return Json{{"x", x}, {"y", y}, {"width", width}, {"height", height},
              {"is_maximized", isMaximized}, {"is_full_screen", isFullScreen}};
}

}  // namespace pylon
