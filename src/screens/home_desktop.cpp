// The window's links to the desktop: the tray icon and the global hotkey.
#include <QPointer>

#include "models/app_settings.h"
#include "screens/home_screen.h"
#include "services/config_service.h"
#include "services/hotkey_service.h"
#include "services/tray_service.h"
#include "ui/window_focus.h"

namespace pylon {

void HomeScreen::syncTrayAndHotkey() {
  if (m_desktopSyncRunning) {
    m_desktopSyncAgain = true;
    return;
  }
  runTrayAndHotkeySync();
}

QCoro::Task<void> HomeScreen::runTrayAndHotkeySync() {
  QPointer<HomeScreen> self(this);
  m_desktopSyncRunning = true;
  do {
    m_desktopSyncAgain = false;
    if (m_closing) break;
    TrayService& tray = TrayService::instance();
    tray.setWindowActions({[self] { if (self) self->showWindow(); }, [self] { if (self) self->close(); }});
    if (m_config.get(Settings::trayEnabled))
      tray.enable([self] { if (self) self->m_model.newTabBeside(); });
    else
      tray.disable();
    // Failures are in the log; the window works on without the hotkey.
    if (m_config.get(Settings::globalHotkeyEnabled)) {
      // Named first: g++ 12 destroys a lambda written inside a co_await expression twice (here
      // the captured QPointer, which then frees its tracking block while others still use it).
      std::function<void()> onToggle = [self] { if (self) self->toggleWindowVisibility(); };
      co_await HotkeyService::instance().enable(std::move(onToggle));
    } else
      HotkeyService::instance().disable();
    if (!self) co_return;
    if (m_closing) {  // closed while the desktop was answering
      disableTrayAndHotkey();
      break;
    }
  } while (m_desktopSyncAgain);
  m_desktopSyncRunning = false;
}

void HomeScreen::disableTrayAndHotkey() {
  TrayService::instance().disable();
  HotkeyService::instance().disable();
}

void HomeScreen::toggleWindowVisibility() {
  if (isVisible() && !isMinimized() && WindowFocus::hasKeyboardFocus(this)) {
    hide();  // the sessions run on
    return;
  }
  showWindow();
}

void HomeScreen::showWindow() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

}  // namespace pylon
