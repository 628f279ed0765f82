/*
 * Decides whether windows are composited, and masks rounded windows when they are not. A test
 * override held in a function-local optional wins over any probe. Otherwise only the xcb platform
 * is probed, by asking the X server whether the compositor selection of the current screen has an
 * owner; every other platform counts as composited. The mask is built from the window's rect at
 * the time of the call.
 */
#include "ui/desktop_compositing.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#ifdef PYLON_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#endif

namespace pylon::DesktopCompositing {

namespace {

std::optional<bool>& overridden() {
  static std::optional<bool> value;
  return value;
}

#ifdef PYLON_HAVE_XCB
// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
bool x11CompositorRuns() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  // Without an X connection the desktop counts as composited, so no mask is set.
  if (!connection) return true;
  int screen = 0;
  // A DISPLAY such as ":0.1" names screen 1 (the number after a dot that follows the last colon);
  // ":0" or an unset DISPLAY keeps screen 0.
  if (const char* display = std::getenv("DISPLAY")) {
    const std::string text(display);
    const auto dot = text.rfind('.');
    const auto colon = text.rfind(':');
    if (dot != std::string::npos && colon != std::string::npos && dot > colon) screen = std::atoi(text.c_str() + dot + 1);
  }
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  // only_if_exists is 1, so a name no client has interned comes back as XCB_ATOM_NONE and the
  // answer is false.
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str()), nullptr);
  // A failed atom request counts as composited.
  if (!atom) return true;
  bool owned = false;
  if (atom->atom != XCB_ATOM_NONE) {
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
  }
  // xcb allocates both replies with malloc, so they are released with free.
  std::free(atom);
  return owned;
}
#endif

}  // namespace

bool isActive() {
  if (overridden()) return *overridden();
#ifdef PYLON_HAVE_XCB
  if (QGuiApplication::platformName() == QLatin1String("xcb")) return x11CompositorRuns();
#endif
  return true;
}

void shapeRoundedWindow(QWidget* window, int radius) {
  if (!window) return;
  if (isActive()) {
    window->clearMask();
    return;
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(window->rect()), radius, radius);
  window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void setActiveForTest(std::optional<bool> active) { overridden() = active; }

}  // namespace pylon::DesktopCompositing
