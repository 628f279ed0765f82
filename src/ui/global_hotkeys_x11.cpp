// The global hotkey on X11: a passive grab of the key on the root window, seen through Qt's
// own connection to the X server by a native event filter.
#include "ui/global_hotkeys_x11.h"

#ifdef PYLON_HAVE_XCB

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace pylon {

namespace {

// Key codes of the X server's keyboard description (evdev scan code + 8) by physical position,
// so the key is the same whatever layout maps onto it.
xcb_keycode_t keycodeOf(const QString& physicalKey) {
  if (physicalKey == QLatin1String("Backquote")) return 49;  // the key left of 1 (TLDE)
  return 0;
}

// Standard modifier mapping: Alt on Mod1, Super on Mod4, Num Lock on Mod2.
constexpr uint16_t kAlt = XCB_MOD_MASK_1;
constexpr uint16_t kSuper = XCB_MOD_MASK_4;
constexpr uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr uint16_t kRelevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | kAlt | kSuper;
// The same key is grabbed with every combination of the lock keys, which X counts as modifiers.
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, kNumLock, XCB_MOD_MASK_LOCK | kNumLock};

class X11Hotkeys : public HotkeyBackend, public QAbstractNativeEventFilter {
 public:
  X11Hotkeys(xcb_connection_t* connection, xcb_window_t root) : m_connection(connection), m_root(root) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~X11Hotkeys() override {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    unregisterAll();
  }

  QCoro::Task<Result> registerHotkey(GlobalHotkey hotkey, std::function<void()> onDown) override {
    Grab grab{hotkey, keycodeOf(hotkey.physicalKey), uint16_t((hotkey.alt ? kAlt : 0) | (hotkey.meta ? kSuper : 0)),
              std::move(onDown)};
    if (grab.keycode == 0) co_return failure(QStringLiteral("unknown key ") + hotkey.physicalKey);
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t locks : kLockVariants)
      // owner_events off: while the grab is held, the key's release also comes to the root
      // window, never to one of our own windows that happens to have the focus.
      cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root, grab.modifiers | locks, grab.keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    QString cause;
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
        if (cause.isEmpty())
          cause = error->error_code == XCB_ACCESS ? QStringLiteral("the key is already grabbed by another program (BadAccess)")
                                                  : QStringLiteral("the X server refused the key grab (error %1)").arg(error->error_code);
        std::free(error);
      }
    }
    if (!cause.isEmpty()) {
      ungrab(grab);  // the variants that did succeed
      co_return failure(cause);
    }
    m_grabs.push_back(std::move(grab));
    co_return Result::ok();
  }

  Result unregisterHotkey(const GlobalHotkey& hotkey) override {
    for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
      if (it->hotkey.id != hotkey.id) continue;
      ungrab(*it);
      m_grabs.erase(it);
      break;
    }
    return Result::ok();
  }

  Result unregisterAll() override {
    for (const Grab& grab : m_grabs) ungrab(grab);
    m_grabs.clear();
    return Result::ok();
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->event != m_root) return false;
    for (const Grab& grab : m_grabs) {
      if (key->detail != grab.keycode) continue;
      if (type == XCB_KEY_PRESS) {
        if ((key->state & kRelevant) != grab.modifiers) continue;
        m_pressed = true;  // auto-repeat only adds presses (the toolkit asks for detectable repeat)
      } else if (std::exchange(m_pressed, false)) {
        // The action runs once the key is let go: until then the grab holds the keyboard, and
        // focus given to a window meanwhile reaches it only as a grab's focus event, which the
        // toolkit does not count as activation. Queued, so it runs outside the X event's handling.
        QMetaObject::invokeMethod(qApp, grab.onDown, Qt::QueuedConnection);
      }
      return true;
    }
    return false;
  }

 private:
  struct Grab {
    GlobalHotkey hotkey;
    xcb_keycode_t keycode;
    uint16_t modifiers;
    std::function<void()> onDown;
  };

  static Result failure(const QString& cause) {
    return Result::error(QStringLiteral("hotkey_register_failed"), {.cause = cause});
  }

  void ungrab(const Grab& grab) {
    for (uint16_t locks : kLockVariants) xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers | locks);
    xcb_flush(m_connection);
  }

  xcb_connection_t* m_connection;
  xcb_window_t m_root;
  std::vector<Grab> m_grabs;
  bool m_pressed = false;
};

}  // namespace

std::unique_ptr<HotkeyBackend> makeX11Hotkeys() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return nullptr;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  if (!screens.rem) return nullptr;
  return std::make_unique<X11Hotkeys>(connection, screens.data->root);
}

}  // namespace pylon

#else

namespace pylon {
std::unique_ptr<HotkeyBackend> makeX11Hotkeys() { return nullptr; }
}  // namespace pylon

#endif
