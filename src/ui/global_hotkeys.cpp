/*
 * Picks the platform's HotkeyBackend: on Windows and macOS a class defined here, elsewhere the X11
 * or portal backend chosen at run time by Qt's platform name. Both local classes keep a list of
 * bindings that ties a GlobalHotkey id to a native id, taken from a counter that only goes up, and
 * to the callback. Unregistering releases the native registration before the entry is dropped, and
 * the destructors unregister everything. Callbacks are posted as queued invocations on qApp rather
 * than run inside the native handler.
 */
#include "ui/global_hotkeys.h"

#include <QGuiApplication>

#include "ui/global_hotkeys_portal.h"
#include "ui/global_hotkeys_x11.h"

#if defined(Q_OS_WIN)
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <Carbon/Carbon.h>
#endif

namespace pylon {

namespace {

[[maybe_unused]] Result registerFailure(const QString& cause) {
  return Result::error(QStringLiteral("hotkey_register_failed"), {.cause = cause});
}

#if defined(Q_OS_WIN)
// RegisterHotKey on the thread: WM_HOTKEY arrives without a window, seen by a native filter.
class WindowsHotkeys : public HotkeyBackend, public QAbstractNativeEventFilter {
 public:
  // The filter stays installed for the backend's lifetime; the destructor removes it only while
  // the application object still exists.
  WindowsHotkeys() { QCoreApplication::instance()->installNativeEventFilter(this); }
  ~WindowsHotkeys() override {
    unregisterAll();
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  }
  QCoro::Task<Result> registerHotkey(GlobalHotkey hotkey, std::function<void()> onDown) override {
    // The key left of 1 by its scan code, so every layout gives the same physical key.
    const UINT vk = MapVirtualKeyW(0x29, MAPVK_VSC_TO_VK);
    // MOD_NOREPEAT stops a held key from sending WM_HOTKEY again through auto-repeat.
    const UINT modifiers = (hotkey.alt ? MOD_ALT : 0) | (hotkey.meta ? MOD_WIN : 0) | MOD_NOREPEAT;
    // Ids start at 1 and are never reused, even after a failed registration, so a WM_HOTKEY wParam
    // matches at most one binding.
    const int id = ++m_lastId;
    // With a null window, WM_HOTKEY is posted to this thread's queue, where nativeEventFilter sees
    // it.
    if (!RegisterHotKey(nullptr, id, modifiers, vk))
      co_return registerFailure(QStringLiteral("RegisterHotKey failed (error %1)").arg(GetLastError()));
    m_bindings.push_back({hotkey, id, std::move(onDown)});
    co_return Result::ok();
  }
  Result unregisterHotkey(const GlobalHotkey& hotkey) override {
    // Every binding with the given hotkey id is released, not only the first.
    std::erase_if(m_bindings, [&](const Binding& b) {
      if (b.hotkey.id != hotkey.id) return false;
      UnregisterHotKey(nullptr, b.id);
      return true;
    });
    return Result::ok();
  }
  Result unregisterAll() override {
    for (const Binding& b : m_bindings) UnregisterHotKey(nullptr, b.id);
    m_bindings.clear();
    return Result::ok();
  }
  bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
    const MSG* msg = static_cast<const MSG*>(message);
    // Returning true consumes every WM_HOTKEY, including one whose id matches no binding.
    if (msg->message != WM_HOTKEY) return false;
    for (const Binding& b : m_bindings)
      if (int(msg->wParam) == b.id && b.onDown) QMetaObject::invokeMethod(qApp, b.onDown, Qt::QueuedConnection);
    return true;
  }

 private:
  struct Binding {
    GlobalHotkey hotkey;
    int id;
    std::function<void()> onDown;
  };
  std::vector<Binding> m_bindings;
  int m_lastId = 0;
};
#elif defined(Q_OS_MACOS)
// RegisterEventHotKey: the key left of 1 is kVK_ANSI_Grave, a position, not a character.
class MacHotkeys : public HotkeyBackend {
 public:
  MacHotkeys() {
    const EventTypeSpec pressed{kEventClassKeyboard, kEventHotKeyPressed};
    InstallApplicationEventHandler(&MacHotkeys::onEvent, 1, &pressed, this, &m_handler);
  }
  ~MacHotkeys() override {
    unregisterAll();
    if (m_handler) RemoveEventHandler(m_handler);
  }
  QCoro::Task<Result> registerHotkey(GlobalHotkey hotkey, std::function<void()> onDown) override {
    const UInt32 modifiers = (hotkey.alt ? optionKey : 0) | (hotkey.meta ? cmdKey : 0);
    // The id pairs the 'pyln' signature with the counter; onEvent compares only the counter.
    const EventHotKeyID id{'pyln', UInt32(++m_lastId)};
    EventHotKeyRef ref = nullptr;
    // Registered on the application event target, where the handler installed in the constructor
    // receives kEventHotKeyPressed.
    const OSStatus status = RegisterEventHotKey(kVK_ANSI_Grave, modifiers, id, GetApplicationEventTarget(), 0, &ref);
    if (status != noErr) co_return registerFailure(QStringLiteral("RegisterEventHotKey failed (status %1)").arg(status));
    m_bindings.push_back({hotkey, id.id, ref, std::move(onDown)});
    co_return Result::ok();
  }
  Result unregisterHotkey(const GlobalHotkey& hotkey) override {
    std::erase_if(m_bindings, [&](const Binding& b) {
      if (b.hotkey.id != hotkey.id) return false;
      UnregisterEventHotKey(b.ref);
      return true;
    });
    return Result::ok();
  }
  Result unregisterAll() override {
    for (const Binding& b : m_bindings) UnregisterEventHotKey(b.ref);
    m_bindings.clear();
    return Result::ok();
  }

 private:
  struct Binding {
    GlobalHotkey hotkey;
    UInt32 id;
    EventHotKeyRef ref;
    std::function<void()> onDown;
  };
  static OSStatus onEvent(EventHandlerCallRef, EventRef event, void* self) {
    EventHotKeyID id{};
    // If the parameter cannot be read, id stays zero and matches no binding, because ids start at
    // 1.
    GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, sizeof(id), nullptr, &id);
    for (const Binding& b : static_cast<MacHotkeys*>(self)->m_bindings)
      if (b.id == id.id && b.onDown) QMetaObject::invokeMethod(qApp, b.onDown, Qt::QueuedConnection);
    return noErr;
  }
  std::vector<Binding> m_bindings;
  EventHandlerRef m_handler = nullptr;
  UInt32 m_lastId = 0;
};
#endif

}  // namespace

std::unique_ptr<HotkeyBackend> makeGlobalHotkeys() {
#if defined(Q_OS_WIN)
  return std::make_unique<WindowsHotkeys>();
#elif defined(Q_OS_MACOS)
  return std::make_unique<MacHotkeys>();
#else
  // Elsewhere the backend follows Qt's platform plugin: xcb gives the X11 grab, any wayland
  // variant the portal, anything else null; makeX11Hotkeys can itself return null.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("xcb")) return makeX11Hotkeys();
  if (platform.startsWith(QLatin1String("wayland"))) return makePortalHotkeys();
  return nullptr;
#endif
}

}  // namespace pylon
