/*
 * Decides whether a window holds keyboard focus. On X11 it asks the X server for the current input
 * focus and walks up the window tree; elsewhere it uses Qt's active-window state.
 */
#include "ui/window_focus.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef PYLON_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace pylon::WindowFocus {

namespace {

#ifdef PYLON_HAVE_XCB
// The focus window is the window itself or one of its children.
bool x11FocusIsWithin(xcb_connection_t* connection, xcb_window_t window) {
  xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  if (!focus) return false;
  xcb_window_t current = focus->focus;
  // xcb replies are allocated by the library and released with free.
  std::free(focus);
  // At most 32 ancestors are walked, and the walk stops at no focus or PointerRoot, so it always
  // ends.
  for (int depth = 0; depth < 32 && current != XCB_NONE && current != XCB_INPUT_FOCUS_POINTER_ROOT; ++depth) {
    if (current == window) return true;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr);
    if (!tree) return false;
    // Reaching the root means the top level was passed without a match.
    const bool atRoot = tree->parent == XCB_NONE || tree->parent == tree->root;
    current = tree->parent;
    std::free(tree);
    if (atRoot) break;
  }
  return false;
}
#endif

}  // namespace

bool hasKeyboardFocus(const QWidget* window) {
#ifdef PYLON_HAVE_XCB
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without an X connection, or off the xcb platform, this falls through to Qt's own answer.
    if (x11 && x11->connection()) return x11FocusIsWithin(x11->connection(), xcb_window_t(window->winId()));
  }
#endif
  return window->isActiveWindow();
}

}  // namespace pylon::WindowFocus
