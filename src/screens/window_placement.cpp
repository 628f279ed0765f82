/*
 * Chooses where the window opens and then shows it. applyWindowStateAndShow reads the saved
 * WindowState from the config and, when the saved size is positive, asks resolveVisibleBounds
 * whether the saved top-left corner still lies on one of the displays from queryDisplays; if it
 * does not, the saved size is centred on queryPrimaryDisplay's visible area. The window is then
 * shown full screen, maximized or normal, depending on the start mode and the saved flags, and is
 * finally either minimized or activated and raised.
 */
#include "screens/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "services/config_service.h"
#include "util/logger.h"

namespace pylon::WindowPlacement {

std::optional<QList<Display>> queryDisplays() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return std::nullopt;
  QList<Display> displays;
  // Uses the area Qt leaves free of panels and docks when it is reported as valid, else the whole
  // screen geometry.
  for (QScreen* s : screens) displays << Display{s->availableGeometry().isValid() ? s->availableGeometry() : s->geometry()};
  return displays;
}

std::optional<Display> queryPrimaryDisplay() {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return std::nullopt;
  return Display{s->availableGeometry().isValid() ? s->availableGeometry() : s->geometry()};
}

QRectF resolveVisibleBounds(const WindowState& state, const std::optional<QList<Display>>& displays,
                            const std::optional<Display>& primary) {
  const QRectF saved(state.x, state.y, state.width, state.height);
  // When the display query failed, the saved place is kept as it is rather than moved.
  if (!displays) {
    Logger::error(QStringLiteral("Display query failed: no displays reported"));
    return saved;
  }
  for (const Display& d : *displays) {
    const QRect a = d.visibleArea;
    // Left and top edges count as inside, right and bottom edges do not.
    if (state.x >= a.left() && state.x < a.left() + a.width() && state.y >= a.top() && state.y < a.top() + a.height()) {
      return saved;
    }
  }
  if (!primary) {
    Logger::error(QStringLiteral("Primary display query failed: no primary display"));
    return saved;
  }
  const QRect a = primary->visibleArea;
  // Example: an 800x600 window on a 1920x1080 primary area at 0,0 is placed at 560,240, from
  // (1920-800)/2 and (1080-600)/2.
  return QRectF(a.left() + (a.width() - state.width) / 2.0, a.top() + (a.height() - state.height) / 2.0, state.width,
                state.height);
}

void applyWindowStateAndShow(QWidget* window, const ConfigService& config) {
  const WindowState state = config.getWindowState();
  // A zero or negative saved size counts as no saved geometry, and the window's current geometry
  // is left untouched.
  if (state.width > 0 && state.height > 0) {
    window->setGeometry(resolveVisibleBounds(state, queryDisplays(), queryPrimaryDisplay()).toRect());
  }
  const QString startMode = config.get(Settings::startMode);
  // Any start mode other than "normal" restores the saved full-screen or maximized state; when
  // both flags are set, full screen wins.
  if (startMode != QLatin1String("normal")) {
    if (state.isFullScreen) {
      window->showFullScreen();
    } else if (state.isMaximized) {
      window->showMaximized();
    } else {
      window->show();
    }
  } else {
    window->show();
  }
  // Minimized mode still shows the window first, with its restored state, and only then minimizes
  // it; every other mode activates the window and raises it to the front.
  if (startMode == QLatin1String("minimized")) {
    window->showMinimized();
  } else {
    window->activateWindow();
    window->raise();
  }
}

}  // namespace pylon::WindowPlacement
