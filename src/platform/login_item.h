#pragma once

#include <QString>
#include <QStringList>

#include "util/result.h"

namespace pylon {

// Starting a program when the user logs in: an XDG autostart entry on Linux desktops, a launch
// agent on macOS, the per-user Run key on Windows.
namespace LoginItem {

// Where the entry lives on this system (a file, or the registry value's name on Windows).
QString location();

// Adds (or replaces) the entry that starts `program` at login, or removes it. Errors carry the
// reason as data "cause".
Result apply(bool enabled, const QString& program);

// Linux: the autostart directory ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
QString autostartDir();
// The desktop entry that starts `program`.
QString autostartEntry(const QString& program);
// One argument of a desktop entry's Exec key: quoted when it holds a reserved character, with
// the characters that quoting does not protect escaped, and then escaped again as a string
// value (so a backslash becomes four): desktops parse Exec in those two steps.
QString quoteExecArgument(const QString& argument);

}  // namespace LoginItem

}  // namespace pylon
