/*
 * Builds the start spec of a restored pane from a saved layout leaf and a directory, leaving the
 * title and init command empty.
 */
#include "models/session_spec.h"

#include "models/layout_node.h"

namespace pylon {

SessionSpec SessionSpec::fromLeaf(const LayoutLeaf& leaf, const QString& cwd) {
  SessionSpec spec;
  spec.cwd = cwd;
  spec.appearance = leaf.appearance;
  spec.execProgram = leaf.execProgram;
  spec.execArgs = leaf.execArgs;
  return spec;
}

}  // namespace pylon
