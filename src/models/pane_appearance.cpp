/*
 * Builds modified copies of a pane appearance and converts it to and from a JSON object with
 * snake_case keys. Absent keys read as empty text and a font size of 0, which both mean "use the
 * defaults".
 */
#include "models/pane_appearance.h"

#include "util/utils.h"

namespace pylon {

// Each Changes field that holds a value replaces the current one; unset fields keep the current
// value.
PaneAppearance PaneAppearance::copyWith(const Changes& c) const {
  return {c.background.value_or(background), c.foreground.value_or(foreground), c.fontFamily.value_or(fontFamily),
          c.fontSize.value_or(fontSize)};
}

Json PaneAppearance::toMap() const {
  return Json{{"background", background.toStdString()},
              {"foreground", foreground.toStdString()},
              {"font_family", fontFamily.toStdString()},
              {"font_size", fontSize}};
}

PaneAppearance PaneAppearance::fromMap(const Json& map) {
  auto field = [&](const char* key) { return map.is_object() && map.contains(key) ? map.at(key) : Json(); };
  return {Utils::parseStr(field("background")), Utils::parseStr(field("foreground")),
          Utils::parseStr(field("font_family")), Utils::parseDouble(field("font_size"), 0)};
}

}  // namespace pylon
