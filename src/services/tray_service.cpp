/*
 * Puts a tray icon with a small menu on screen through a TrayBackend and routes menu clicks to
 * window callbacks. The backend comes from a factory registered with useBackend before the first
 * instance() call, or is NoTray when no factory is set or the factory gives null. enable shows the
 * icon once, disable hides it, and shutdown hides it and drops every callback.
 */
#include "services/tray_service.h"

#include "localization/app_localizations.h"
#include "util/logger.h"

namespace pylon {

namespace {

TrayService::BackendFactory& backendFactory() {
  static TrayService::BackendFactory factory;
  return factory;
}

// Stands in when the program was started without a desktop facility (headless runs).
class NoTray : public TrayBackend {
 public:
  Result show(const std::vector<TrayMenuItem>&, std::function<void(const QString&)>) override {
    return Result::error(QStringLiteral("app.tray.tray_failed"), {.cause = QStringLiteral("no tray facility in this run")});
  }
  void hide() override {}
};

}  // namespace

TrayService::TrayService(std::unique_ptr<TrayBackend> backend) : m_backend(std::move(backend)) {}

TrayService::~TrayService() = default;

// Affects only an instance built after this call, because instance() reads the factory just once.
void TrayService::useBackend(BackendFactory factory) { backendFactory() = std::move(factory); }

TrayService& TrayService::instance() {
  static TrayService service([] {
    std::unique_ptr<TrayBackend> backend = backendFactory() ? backendFactory()() : nullptr;
    return backend ? std::move(backend) : std::make_unique<NoTray>();
  }());
  return service;
}

std::vector<TrayMenuItem> TrayService::menuItems() {
  return {{QStringLiteral("show_window"), AppLocalizations::translate(QStringLiteral("app.tray.show"))},
          {QStringLiteral("new_tab"), AppLocalizations::translate(QStringLiteral("app.tray.new_tab"))},
          {},
          {QStringLiteral("quit_app"), AppLocalizations::translate(QStringLiteral("app.tray.quit"))}};
}

Result TrayService::enable(std::function<void()> onNewTab) {
  // The latest window's action wins, also when the icon is already there.
  m_onNewTab = std::move(onNewTab);
  // A second call leaves the shown icon as it is and succeeds without calling show again.
  if (m_initialized) return Result::ok(QStringLiteral("app.tray.already_initialized"));
  const Result shown = m_backend->show(menuItems(), [this](const QString& key) { onTrayMenuItemClick(key); });
  if (!shown) {
    const QString cause = shown.getText("cause");
    Logger::error(QStringLiteral("TrayService.enable failed"), cause);
    return Result::error(QStringLiteral("app.tray.tray_failed"), {.cause = cause});
  }
  m_initialized = true;
  return Result::ok(QStringLiteral("app.tray.enabled"));
}

void TrayService::shutdown() {
  disable();
  // Swapping in NoTray makes any later enable return tray_failed instead of reusing the old
  // backend.
  m_backend = std::make_unique<NoTray>();
  m_window = {};
  m_onNewTab = nullptr;
}

void TrayService::disable() {
  if (!m_initialized) return;
  m_backend->hide();
  m_initialized = false;
}

void TrayService::onTrayMenuItemClick(const QString& key) {
  if (key == QLatin1String("show_window")) {
    if (m_window.showWindow) m_window.showWindow();
  } else if (key == QLatin1String("new_tab")) {
    // Without a new-tab callback the click does nothing, not even showing the window.
    if (!m_onNewTab) return;
    if (m_window.showWindow) m_window.showWindow();
    m_onNewTab();
  } else if (key == QLatin1String("quit_app")) {
    // Quit only asks the window to close; nothing else is stopped here.
    if (m_window.closeWindow) m_window.closeWindow();
  }
}

}  // namespace pylon
