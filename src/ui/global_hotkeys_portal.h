#pragma once

#include <memory>

#include "services/hotkey_service.h"

namespace pylon {

// The hotkey through the desktop portal's GlobalShortcuts interface (Wayland desktops, where no
// client may grab keys itself). Registering fails when no portal offers the interface.
std::unique_ptr<HotkeyBackend> makePortalHotkeys();

}  // namespace pylon
