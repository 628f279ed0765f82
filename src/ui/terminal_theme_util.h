#pragma once

#include <QRgb>
#include <array>

#include "models/pane_appearance.h"
#include "ui/terminal_theme.h"

namespace pylon {

// A pane's terminal colours are the terminal view's theme.
using TerminalPalette = TerminalTheme;

namespace TerminalThemeUtil {

// A pane's terminal colours: the dark default palette with the pane's background and text
// colour overrides (a colour text that does not parse is ignored; the cursor follows the text
// colour). In monochrome mode every colour a program asks for and the search-hit colours turn
// grey; the pane's own cursor, selection, text and background colours stay as they are.
TerminalPalette build(const PaneAppearance& appearance, bool monochrome);

}  // namespace TerminalThemeUtil

}  // namespace pylon
