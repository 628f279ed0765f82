#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <optional>

#include "models/window_state.h"

class QWidget;

namespace pylon {

class ConfigService;

// Where the window opens: the saved place, or, when its top-left corner is on no display any
// more, the saved size centred on the primary display.
namespace WindowPlacement {
struct Display {
  QRect visibleArea;
};
// Displays as the platform reports them; none when the query fails.
std::optional<QList<Display>> queryDisplays();
std::optional<Display> queryPrimaryDisplay();

QRectF resolveVisibleBounds(const WindowState& state, const std::optional<QList<Display>>& displays,
                            const std::optional<Display>& primary);
// Applies the saved state to the window and shows it.
void applyWindowStateAndShow(QWidget* window, const ConfigService& config);
}  // namespace WindowPlacement

}  // namespace pylon
