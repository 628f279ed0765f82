#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <Qt>
#include <optional>
#include <utility>

class QKeyEvent;

namespace pylon {

// The window's keyboard shortcuts. Every binding is active at once on every system; a binding
// matches only with exactly its modifiers held, auto-repeat repeats it, and Num Lock does not
// matter (keypad keys are told apart from the main keys by the keypad flag alone).
//
// "Command" is the macOS Command key; elsewhere it is the Meta (Super) key. Qt reports Command
// as Control on macOS and the Control key as Meta, so both are resolved per system here.
enum class ShortcutAction {
  openFind,
  zoomIn,
  zoomOut,
  zoomReset,
  closePane,
  showTabJump,
  newTab,
  goToTab1,
  goToTab2,
  goToTab3,
  goToTab4,
  goToTab5,
  goToTab6,
  goToTab7,
  goToTab8,
  goToTab9,
  showSettings,
  connectHost,  // the saved-hosts picker
};

// One key combination: a Qt key, the modifiers Shift, Control, Alt and Meta as Qt reports
// them, and whether the key is on the numeric keypad.
struct KeyCombo {
  int key = 0;
  Qt::KeyboardModifiers modifiers;
  bool keypad = false;
  bool operator==(const KeyCombo&) const = default;
};
size_t qHash(const KeyCombo& combo, size_t seed = 0);

namespace ShortcutBindings {

// The modifier Qt reports for Command, and for the Control key, on this system.
Qt::KeyboardModifier commandModifier();
Qt::KeyboardModifier controlModifier();

// Every binding, resolved for this system, in the order they are declared.
const QList<std::pair<KeyCombo, ShortcutAction>>& bindings();
// The same as a lookup table.
const QHash<KeyCombo, ShortcutAction>& table();

// The combination a key press stands for. A keypad key pressed with Num Lock off (Insert on
// keypad 0) counts as the key it carries with Num Lock on.
KeyCombo comboOf(const QKeyEvent& event);

std::optional<ShortcutAction> match(const KeyCombo& combo);

// Whether a terminal leaves this key press to the window. A terminal keeps Control with a
// plain letter (its C0 control codes: Control+F moves the shell's cursor forward); every other
// bound combination (Control+Shift+letter, zoom keys, Command keys) goes to the window.
bool leftToWindow(const QKeyEvent& event);

// The find key the menus show: Command+F on macOS, Control+Shift+F elsewhere (Control+F stays
// with the program in the pane).
QKeyCombination findShortcut();

// The binding of an action that is shown to the user (the settings' list of shortcuts): one
// with Command on macOS and with Control elsewhere when there is one, else the first; never a
// keypad key or one a terminal keeps. None for an action without a binding.
std::optional<KeyCombo> displayCombo(ShortcutAction action);
// The combination as this system writes it: "Ctrl+Shift+T" on Linux, "⌘T" on macOS; the
// Meta key reads "Super" outside macOS.
QString displayText(const KeyCombo& combo);

}  // namespace ShortcutBindings

}  // namespace pylon
