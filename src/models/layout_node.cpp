/*
 * Converts saved pane layouts between trees of LayoutLeaf and LayoutSplit nodes and JSON objects.
 * fromMap chooses the node type from the "type" field, and the split reader recurses into "first"
 * and "second". toMap writes each node with its own type tag, so a round trip keeps the tree's
 * shape. Missing fields read as empty text, a 0.5 ratio or a vertical axis.
 */
#include "models/layout_node.h"

#include "util/utils.h"

namespace pylon {
namespace {
// Gives a null Json when map is not an object or lacks the key, so missing data reaches the Utils
// parsers as null instead of failing at at().
Json field(const Json& map, const char* key) {
  return map.is_object() && map.contains(key) ? map.at(key) : Json();
}
}  // namespace

LayoutNodePtr LayoutNode::fromMap(const Json& map) {
  if (Utils::parseStr(field(map, "type")) == QLatin1String("split")) return LayoutSplit::fromMap(map);
  return LayoutLeaf::fromMap(map);
}

Json LayoutLeaf::toMap() const {
  Json map = {{"type", "leaf"}, {"cwd", cwd.toStdString()}, {"appearance", appearance.toMap()}};
  // exec_program and exec_args are written only for a leaf that runs a program; otherwise they are
  // left out and read back as empty.
  if (!execProgram.isEmpty()) {
    map["exec_program"] = execProgram.toStdString();
    Json args = Json::array();
    for (const QString& a : execArgs) args.push_back(a.toStdString());
    map["exec_args"] = args;
  }
  return map;
}

std::shared_ptr<const LayoutLeaf> LayoutLeaf::fromMap(const Json& map) {
  auto leaf = std::make_shared<LayoutLeaf>();
  leaf->cwd = Utils::parseStr(field(map, "cwd"));
  leaf->appearance = PaneAppearance::fromMap(Utils::parseMap(field(map, "appearance")));
  leaf->execProgram = Utils::parseStr(field(map, "exec_program"));
  for (const Json& arg : Utils::parseList(field(map, "exec_args"))) leaf->execArgs << Utils::parseStr(arg);
  return leaf;
}

Json LayoutSplit::toMap() const {
  return Json{{"type", "split"},
              {"axis", axis.toStdString()},
              {"ratio", ratio},
              {"first", first ? first->toMap() : LayoutLeaf().toMap()},
              {"second", second ? second->toMap() : LayoutLeaf().toMap()}};
}

std::shared_ptr<const LayoutSplit> LayoutSplit::fromMap(const Json& map) {
  auto split = std::make_shared<LayoutSplit>();
  split->axis = Utils::parseStr(field(map, "axis"), QStringLiteral("vertical"));
  split->ratio = Utils::parseDouble(field(map, "ratio"), 0.5);
  // A missing or non-object child reads as a default leaf through LayoutNode::fromMap.
  split->first = LayoutNode::fromMap(Utils::parseMap(field(map, "first")));
  split->second = LayoutNode::fromMap(Utils::parseMap(field(map, "second")));
  return split;
}

}  // namespace pylon
