/*
 * Writes and reads the saved form of tabs and of the workspace that holds them. TabState maps its
 * decoration and layout to fixed JSON keys, and WorkspaceState wraps a list of those with the
 * shown index and the font size. Reading is forgiving: missing or malformed values fall back to
 * the defaults passed to the Utils parsers.
 */
#include "models/tab_item.h"

#include "util/utils.h"

namespace pylon {
namespace {
Json field(const Json& map, const char* key) {
  // The contains check comes first, so a non-object or a missing key gives a null Json instead of
  // the exception at() would raise.
  return map.is_object() && map.contains(key) ? map.at(key) : Json();
}
}  // namespace

Json TabState::toMap() const {
  // A tab with no layout is saved with an empty leaf, so every saved tab carries a layout object.
  return Json{{"title", title.toStdString()},
              {"text_color", textColor.toStdString()},
              {"tab_color", tabColor.toStdString()},
              {"goal", goal.toStdString()},
              {"goal_badge_right", goalBadgeRight},
              {"goal_badge_top", goalBadgeTop},
              {"icon_name", iconName.toStdString()},
              {"pinned", pinned},
              {"layout", layout ? layout->toMap() : LayoutLeaf().toMap()}};
}

TabState TabState::fromMap(const Json& map) {
  TabState t;
  t.title = Utils::parseStr(field(map, "title"));
  t.textColor = Utils::parseStr(field(map, "text_color"));
  t.tabColor = Utils::parseStr(field(map, "tab_color"));
  t.goal = Utils::parseStr(field(map, "goal"));
  // -1 as the default keeps the badge at its default place when nothing was stored.
  t.goalBadgeRight = Utils::parseDouble(field(map, "goal_badge_right"), -1);
  t.goalBadgeTop = Utils::parseDouble(field(map, "goal_badge_top"), -1);
  t.iconName = Utils::parseStr(field(map, "icon_name"));
  t.pinned = Utils::isTrue(field(map, "pinned"));
  // parseMap comes first, so a layout stored as text or as a wrong type still reaches
  // LayoutNode::fromMap as an object.
  t.layout = LayoutNode::fromMap(Utils::parseMap(field(map, "layout")));
  return t;
}

Json WorkspaceState::toMap() const {
  Json list = Json::array();
  for (const TabState& t : tabs) list.push_back(t.toMap());
  return Json{{"active_tab", activeTab}, {"font_size", fontSize}, {"tabs", list}};
}

WorkspaceState WorkspaceState::fromMap(const Json& map) {
  WorkspaceState w;
  w.activeTab = Utils::parseInt(field(map, "active_tab"), 0);
  // 13 is the font size used when none is stored, matching the field's default.
  w.fontSize = Utils::parseDouble(field(map, "font_size"), 13);
  for (const Json& element : Utils::parseList(field(map, "tabs"))) {
    const Json tab = Utils::parseMap(element);
    // Elements that are not objects, or are empty objects, are dropped rather than read as a
    // default tab.
    if (tab.empty()) continue;
    w.tabs.push_back(TabState::fromMap(tab));
  }
  return w;
}

}  // namespace pylon
