#pragma once

#include <memory>

#include "services/tray_service.h"

namespace pylon {

// The tray icon through Qt: a StatusNotifierItem over D-Bus where a watcher runs, the XEmbed
// system tray otherwise, the notification area on Windows and the menu bar extra on macOS.
std::unique_ptr<TrayBackend> makeSystemTray();

}  // namespace pylon
