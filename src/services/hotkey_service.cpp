/*
 * Keeps one system-wide hotkey through a HotkeyBackend that is chosen once, when instance() first
 * runs, from a factory set by useBackend. enable stores the toggle callback, clears the backend's
 * registrations and registers a freshly built hotkey. The hotkey is recorded only if registration
 * succeeds. disable unregisters that hotkey. shutdown also swaps in NoHotkeys, so the real backend
 * is destroyed while the application still exists.
 */
#include "services/hotkey_service.h"

#include <QPointer>
#include <QUuid>

#include "util/app_env.h"
#include "util/logger.h"

namespace pylon {

namespace {

// The factory is read only inside instance()'s static initializer, so useBackend takes effect only
// if it is called before the first instance().
HotkeyService::BackendFactory& backendFactory() {
  static HotkeyService::BackendFactory factory;
  return factory;
}

// NoHotkeys is the fallback backend: every registration fails with a cause, while both unregister
// calls succeed, so disable and shutdown log nothing.
class NoHotkeys : public HotkeyBackend {
 public:
  QCoro::Task<Result> registerHotkey(GlobalHotkey, std::function<void()>) override {
    co_return Result::error(QStringLiteral("hotkey_register_failed"),
                            {.cause = QStringLiteral("no global hotkey facility on this desktop")});
  }
  Result unregisterHotkey(const GlobalHotkey&) override { return Result::ok(); }
  Result unregisterAll() override { return Result::ok(); }
};

}  // namespace

HotkeyService::HotkeyService(std::unique_ptr<HotkeyBackend> backend) : m_backend(std::move(backend)) {}

HotkeyService::~HotkeyService() = default;

void HotkeyService::useBackend(BackendFactory factory) { backendFactory() = std::move(factory); }

HotkeyService& HotkeyService::instance() {
  static HotkeyService service([] {
    // An empty factory, or one that returns null, falls back to NoHotkeys, so m_backend is never
    // null.
    std::unique_ptr<HotkeyBackend> backend = backendFactory() ? backendFactory()() : nullptr;
    return backend ? std::move(backend) : std::make_unique<NoHotkeys>();
  }());
  return service;
}

GlobalHotkey HotkeyService::defaultHotkey() {
  GlobalHotkey hotkey;
  // Each call makes a new UUID, so each enable registers under a different id.
  hotkey.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  return hotkey;
}

QCoro::Task<Result> HotkeyService::enable(std::function<void()> onToggle) {
  // The callback is stored before the test-harness check, so onHotkeyDown still reaches it when
  // registration is skipped.
  m_onToggle = std::move(onToggle);
  if (AppEnv::has(QLatin1String(kTestHarnessVariable))) co_return Result::ok(QStringLiteral("app.hotkey.skipped_in_tests"));

  // A failure here is only logged; registration is still attempted.
  if (const Result cleared = m_backend->unregisterAll(); !cleared)
    Logger::warning(QStringLiteral("HotkeyService.enable unregisterAll failed: ") + cleared.getText("cause"));
  // The record is cleared before the await, so hotKey() reads empty while the desktop is asked,
  // and it stays empty if registration fails.
  m_hotKey.reset();

  const GlobalHotkey hotkey = defaultHotkey();
  // Named first: g++ 12 destroys a lambda written inside a co_await expression twice.
  std::function<void()> onDown = [this] { onHotkeyDown(); };
  const Result registered = co_await m_backend->registerHotkey(hotkey, std::move(onDown));
  if (!registered) {
    const QString cause = registered.getText("cause");
    Logger::error(QStringLiteral("HotkeyService.enable register failed: ") + cause);
    co_return Result::error(QStringLiteral("hotkey_register_failed"), {.cause = cause});
  }
  m_hotKey = hotkey;
  co_return Result::ok(QStringLiteral("app.hotkey.enabled"));
}

void HotkeyService::shutdown() {
  disable();
  // Replacing the backend destroys the old one, and with it the registered callback.
  m_backend = std::make_unique<NoHotkeys>();
  m_onToggle = nullptr;
}

void HotkeyService::disable() {
  if (!m_hotKey) return;
  if (const Result removed = m_backend->unregisterHotkey(*m_hotKey); !removed)
    Logger::warning(QStringLiteral("HotkeyService.disable failed: ") + removed.getText("cause"));
  m_hotKey.reset();
}

void HotkeyService::onHotkeyDown() {
  if (m_onToggle) m_onToggle();
}

}  // namespace pylon
