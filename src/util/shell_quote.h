#pragma once

#include <QString>
#include <QStringList>

namespace pylon {

enum class ShellDialect { posix, powerShell, windowsArgv };

namespace ShellQuote {
// One word for the given shell: POSIX and PowerShell single quotes, or the quoting the
// Windows C runtime's command-line parser undoes.
QString quote(ShellDialect dialect, const QString& text);
}  // namespace ShellQuote

}  // namespace pylon
