#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace pylon {

// One icon a tab may wear: the key saved with the tab, the icon's name in the icon font and
// the label the icon picker shows. Labels are the same in every language.
struct TabIcon {
  QString key;
  QString iconName;  // may list alternatives ("a|b") for older and newer releases of the font
  QString label;

  // The whole catalogue, in the order the picker shows it.
  static const std::vector<TabIcon>& all();
  // The icon name for a saved key; none for "" and for keys the catalogue does not have (a
  // tab saved by a newer version keeps its key but shows no icon).
  static std::optional<QString> resolve(const QString& key);
};

}  // namespace pylon
