#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "util/result.h"

namespace pylon {

// One entry of the tray icon's menu: a label and the key its click reports, or a separator.
struct TrayMenuItem {
  QString key;    // empty for a separator
  QString label;
  bool isSeparator() const { return key.isEmpty(); }
};

// How the desktop shows an icon with a menu. The service talks only to this, so the services
// layer needs no widgets and tests can stand in for the desktop.
class TrayBackend {
 public:
  virtual ~TrayBackend() = default;
  // Shows the icon with `menu`; a click on an item calls `onClick` with its key. A failure
  // carries the reason as text.
  virtual Result show(const std::vector<TrayMenuItem>& menu, std::function<void(const QString& key)> onClick) = 0;
  virtual void hide() = 0;
};

// The tray icon with its small menu: show the window, open a new tab, quit.
class TrayService {
 public:
  // What the menu's items do in the window.
  struct WindowActions {
    std::function<void()> showWindow;  // show and focus the window
    std::function<void()> closeWindow; // the window's own close sequence
  };
  using BackendFactory = std::function<std::unique_ptr<TrayBackend>()>;

  explicit TrayService(std::unique_ptr<TrayBackend> backend);
  ~TrayService();

  // The process-wide service over the backend that `useBackend` chose at start (none: every
  // enable fails, as on a desktop without a tray).
  static TrayService& instance();
  static void useBackend(BackendFactory factory);
  // Turns the service off and lets go of the desktop facility and the window's actions; for
  // the end of the program, while the application object (which both live on) still exists.
  void shutdown();

  // The window the menu shows and closes; the latest window's actions are used.
  void setWindowActions(WindowActions window) { m_window = std::move(window); }

  // The menu in its order, labels from the catalogue.
  static std::vector<TrayMenuItem> menuItems();

  Result enable(std::function<void()> onNewTab);
  void disable();
  void onTrayMenuItemClick(const QString& key);

  bool initialized() const { return m_initialized; }

 private:
  std::unique_ptr<TrayBackend> m_backend;
  WindowActions m_window;
  std::function<void()> m_onNewTab;
  bool m_initialized = false;
};

}  // namespace pylon
