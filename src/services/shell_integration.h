#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace pylon {

// Loads pylon's integration scripts into a pane's login shell (bash, zsh, fish) without
// touching the user's files: bash reads our rc file, which reads the user's start-up files
// first; zsh finds our start-up files through ZDOTDIR, which read the user's and then hand
// ZDOTDIR back; fish reads ours from a data directory put first on XDG_DATA_DIRS, which the
// script takes off again. Any other program starts exactly as it would without this.
namespace ShellIntegration {

struct Launch {
  QString program;
  QStringList args;
  QProcessEnvironment environment;
  bool integrated = false;
};

// The scripts' directory: "shell-integration" next to the program, unless set (tests).
QString scriptsDir();
void setScriptsDir(const QString& dir);

// The launch of `program` as a login shell (its arguments "-l"), with our scripts loaded when
// it is one of the shells we know and the scripts are there.
Launch loginShell(const QString& program, const QProcessEnvironment& environment);

}  // namespace ShellIntegration

}  // namespace pylon
