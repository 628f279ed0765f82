#pragma once

#include <QString>
#include <QStringList>

#include "models/pane_appearance.h"

namespace pylon {

// What to start in a new pane. Plain values, consumed when the session is created.
struct SessionSpec {
  QString cwd;          // working directory; empty: the home directory
  QString initCommand;  // typed into a fresh login shell; empty: none
  QString title;        // empty: the session manager numbers the session
  PaneAppearance appearance;
  QString execProgram;  // run instead of the login shell; empty: the login shell
  QStringList execArgs; // arguments of execProgram, passed as they are (no shell between)

  bool operator==(const SessionSpec&) const = default;
};

}  // namespace pylon
