#pragma once

class QWidget;

namespace pylon::WindowFocus {

// Whether `window` holds the keyboard focus of the desktop. On X11 the X server is asked: the
// toolkit's own idea of the active window can lag behind or miss a focus the window manager
// gave while a key grab was held, and the window's show-or-hide hotkey must not guess.
bool hasKeyboardFocus(const QWidget* window);

}  // namespace pylon::WindowFocus
