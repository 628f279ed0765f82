#pragma once

#include <QString>
#include <QStringList>

#include "models/pane_appearance.h"

namespace pylon {

struct LayoutLeaf;

// What to start in a new pane.
struct SessionSpec {
  QString cwd;          // "" = the home directory; becomes the session's start directory
  QString initCommand;  // typed into a fresh login shell
  QString title;        // "" lets the session manager number it ("Term #3")
  PaneAppearance appearance;
  QString execProgram;  // run instead of the login shell
  QStringList execArgs;

  // A restored pane: the saved appearance and program in the given directory.
  static SessionSpec fromLeaf(const LayoutLeaf& leaf, const QString& cwd);
  bool operator==(const SessionSpec&) const = default;
};

}  // namespace pylon
