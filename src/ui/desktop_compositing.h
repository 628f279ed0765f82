// Whether the desktop composites windows, so that a translucent window shows what lies
// behind it. Without a compositor (a plain X11 window manager), the transparent pixels of a
// translucent window are drawn black.
#pragma once

#include <optional>

class QWidget;

namespace pylon::DesktopCompositing {

// True where windows are composited: always on macOS, Windows and Wayland; on X11 when a
// compositing manager owns the screen's _NET_WM_CM_Sn selection.
bool isActive();

// Shapes a frameless window to a rounded rectangle when the desktop does not composite, so
// its corners show the desktop rather than black squares; clears the shape otherwise.
void shapeRoundedWindow(QWidget* window, int radius);

// Tests only: overrides what isActive() answers (none: ask the desktop again).
void setActiveForTest(std::optional<bool> active);

}  // namespace pylon::DesktopCompositing
