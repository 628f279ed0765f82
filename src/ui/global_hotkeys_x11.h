#pragma once

#include <memory>

#include "services/hotkey_service.h"

namespace pylon {

// The hotkey as a passive key grab on X11; null when this process does not talk to an X server.
std::unique_ptr<HotkeyBackend> makeX11Hotkeys();

}  // namespace pylon
