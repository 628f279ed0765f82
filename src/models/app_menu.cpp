/*
 * Helpers over menu entries: one cuts a list into divider-separated groups, the other reads an
 * action's label.
 */
#include "models/app_menu.h"

namespace pylon {

QList<QList<AppMenuEntry>> splitIntoSegments(const QList<AppMenuEntry>& entries) {
  QList<QList<AppMenuEntry>> segments;
  QList<AppMenuEntry> current;
  for (const AppMenuEntry& entry : entries) {
    if (std::holds_alternative<AppMenuDivider>(entry)) {
      // std::exchange hands the segment over and leaves current empty; [A, divider, divider, B]
      // gives [[A], [B]].
      if (!current.isEmpty()) segments << std::exchange(current, {});
      continue;
    }
    current << entry;
  }
  if (!current.isEmpty()) segments << current;
  return segments;
}

QString entryLabel(const AppMenuEntry& entry) {
  if (const auto* action = std::get_if<AppMenuAction>(&entry)) return action->label;
  return {};
}

}  // namespace pylon
