// What a terminal pane gets from its window: display settings and the callbacks through which
// it asks for everything beyond itself (structural changes, dialogs, saving).
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "models/pane_node.h"
#include "util/result.h"

class QKeyEvent;
class QWidget;

namespace pylon {

// Display settings every pane gets from the main window.
struct PaneViewConfig {
  double defaultFontSize = 13;
  bool copyOnSelect = false;
  bool monochrome = false;
  bool focusHighlight = true;
  double scrollbarWidth = 12;
  bool focusFollowsMouse = true;
  bool dimInactivePanes = true;

  bool operator==(const PaneViewConfig&) const = default;
};

// What a pane asks of the main window; structural changes are never made by the pane itself,
// and a pane opens no dialog of its own.
struct PaneCallbacks {
  std::function<void(const QString& session, SplitAxis axis)> onSplit;
  std::function<void(const QString& session)> onClose;
  std::function<void(const QString& session)> onFlipSplit;
  std::function<void(const QString& session, PaneDirection direction)> onMovePane;
  std::function<bool(const QString& session, PaneDirection direction)> canMovePane;
  std::function<void(const QString& session, const QString& text, bool andRun)> onSendSelection;
  // Text to type into the session as a paste (the window may ask first); the toast shows once
  // it has been pasted ("" for none).
  std::function<void(const QString& session, const QString& text, const QString& toast)> onPaste;
  std::function<void()> onPersist;
  std::function<void()> onAppRebuild;
  // Key presses the terminal leaves to the window's shortcuts.
  std::function<bool(const QKeyEvent&)> isWindowKey;
  // A colour or font chosen in the window's pickers, over the given widget: the picked value,
  // or an error result when dismissed.
  std::function<QCoro::Task<Result>(QWidget* over, QString current, QString title)> pickColor;
  std::function<QCoro::Task<Result>(QWidget* over, QString current)> pickFont;
  // The window's error dialog, with the result's details when given.
  std::function<void(const QString& text, std::optional<Result> details)> showError;
};

}  // namespace pylon
