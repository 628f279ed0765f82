#pragma once

#include <memory>

#include "services/hotkey_service.h"

namespace pylon {

// The system-wide hotkey facility of the desktop this process runs on: a passive key grab on
// X11, the desktop portal's GlobalShortcuts on Wayland, RegisterHotKey on Windows and
// RegisterEventHotKey on macOS. Null when the desktop offers none.
std::unique_ptr<HotkeyBackend> makeGlobalHotkeys();

}  // namespace pylon
