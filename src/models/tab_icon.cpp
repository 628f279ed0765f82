/*
 * Keeps the fixed catalogue of tab icons and maps a saved icon key to the icon-font name. The
 * catalogue is built once on first use and shared by the picker and by resolve. Keys are what tabs
 * save, so renaming one leaves tabs saved under the old key without an icon.
 */
#include "models/tab_icon.h"

namespace pylon {

const std::vector<TabIcon>& TabIcon::all() {
  // A function-local static: built on the first call and returned by reference from then on.
  static const std::vector<TabIcon> icons = {
      {QStringLiteral("terminal"), QStringLiteral("console"), QStringLiteral("Terminal")},
      {QStringLiteral("server"), QStringLiteral("server"), QStringLiteral("Server")},
      {QStringLiteral("cloud"), QStringLiteral("cloud"), QStringLiteral("Cloud")},
      {QStringLiteral("database"), QStringLiteral("database"), QStringLiteral("Database")},
      {QStringLiteral("code"), QStringLiteral("code-tags"), QStringLiteral("Code")},
      {QStringLiteral("branch"), QStringLiteral("call-split|source-branch"), QStringLiteral("Branch")},
      {QStringLiteral("bug"), QStringLiteral("bug"), QStringLiteral("Bug")},
      {QStringLiteral("deploy"), QStringLiteral("rocket-launch|rocket"), QStringLiteral("Deploy")},
      {QStringLiteral("build"), QStringLiteral("wrench"), QStringLiteral("Build")},
      {QStringLiteral("logs"), QStringLiteral("text-long|format-align-left"), QStringLiteral("Logs")},
      {QStringLiteral("test"), QStringLiteral("flask"), QStringLiteral("Tests")},
      {QStringLiteral("docs"), QStringLiteral("file-document"), QStringLiteral("Docs")},
      {QStringLiteral("ai"), QStringLiteral("creation|auto-fix"), QStringLiteral("Assistant")},
      {QStringLiteral("lock"), QStringLiteral("lock"), QStringLiteral("Secure")},
      {QStringLiteral("warning"), QStringLiteral("alert"), QStringLiteral("Careful")},
      {QStringLiteral("star"), QStringLiteral("star"), QStringLiteral("Starred")},
  };
  return icons;
}

std::optional<QString> TabIcon::resolve(const QString& key) {
  // An empty key returns at once without scanning.
  if (key.isEmpty()) return std::nullopt;
  // A linear scan of the 16 entries; the first entry with an equal key wins.
  for (const TabIcon& icon : all()) {
    // The icon name is returned as stored, "a|b" alternatives unsplit.
    if (icon.key == key) return icon.iconName;
  }
  return std::nullopt;
}

}  // namespace pylon
