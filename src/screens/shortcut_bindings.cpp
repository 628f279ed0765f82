#include "screens/shortcut_bindings.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace pylon {

size_t qHash(const KeyCombo& combo, size_t seed) {
  return ::qHash(combo.key, seed) ^ ::qHash(combo.modifiers.toInt(), seed << 1) ^ (combo.keypad ? 0x9e3779b9u : 0u);
}

namespace ShortcutBindings {

Qt::KeyboardModifier commandModifier() {
#ifdef Q_OS_MACOS
  return Qt::ControlModifier;
#else
  return Qt::MetaModifier;
#endif
}

Qt::KeyboardModifier controlModifier() {
#ifdef Q_OS_MACOS
  return Qt::MetaModifier;
#else
  return Qt::ControlModifier;
#endif
}

namespace {

constexpr Qt::KeyboardModifiers kTracked = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

using Bindings = QList<std::pair<KeyCombo, ShortcutAction>>;

// The bindings one modifier key (Command or Control) has in common. Within an action, the first
// binding is the one shown to the user.
void addCommon(Bindings& t, Qt::KeyboardModifiers m) {
  const Qt::KeyboardModifiers shifted = m | Qt::ShiftModifier;
  t.append({{Qt::Key_F, m}, ShortcutAction::openFind});
  // Zoom in: +, =, Shift+= (which most layouts report as +) and keypad +.
  t.append({{Qt::Key_Plus, m}, ShortcutAction::zoomIn});
  t.append({{Qt::Key_Equal, m}, ShortcutAction::zoomIn});
  t.append({{Qt::Key_Equal, shifted}, ShortcutAction::zoomIn});
  t.append({{Qt::Key_Plus, shifted}, ShortcutAction::zoomIn});
  t.append({{Qt::Key_Plus, m, true}, ShortcutAction::zoomIn});
  t.append({{Qt::Key_Minus, m}, ShortcutAction::zoomOut});
  t.append({{Qt::Key_Minus, m, true}, ShortcutAction::zoomOut});
  t.append({{Qt::Key_0, m}, ShortcutAction::zoomReset});
  t.append({{Qt::Key_0, m, true}, ShortcutAction::zoomReset});
  t.append({{Qt::Key_P, shifted}, ShortcutAction::showTabJump});
  t.append({{Qt::Key_Comma, m}, ShortcutAction::showSettings});
}

Bindings buildBindings() {
  Bindings t;
  const Qt::KeyboardModifiers command = commandModifier();
  const Qt::KeyboardModifiers control = controlModifier();
  addCommon(t, command);
  addCommon(t, control);
  t.append({{Qt::Key_W, command}, ShortcutAction::closePane});
  t.append({{Qt::Key_W, control | Qt::ShiftModifier}, ShortcutAction::closePane});
  t.append({{Qt::Key_T, command}, ShortcutAction::newTab});
  t.append({{Qt::Key_T, control | Qt::ShiftModifier}, ShortcutAction::newTab});
  // The saved-hosts picker: Command+Shift+O on macOS, Control+Shift+O elsewhere.
#ifdef Q_OS_MACOS
  t.append({{Qt::Key_O, command | Qt::ShiftModifier}, ShortcutAction::connectHost});
#else
  t.append({{Qt::Key_O, control | Qt::ShiftModifier}, ShortcutAction::connectHost});
#endif
#ifndef Q_OS_MACOS
  // Control+F belongs to the program in the pane (the shell moves its cursor forward); find
  // has Control+Shift+F, as on other desktop terminals.
  t.append({{Qt::Key_F, control | Qt::ShiftModifier}, ShortcutAction::openFind});
#endif
  for (int n = 1; n <= 9; ++n) {
    t.append({{Qt::Key_0 + n, command},
              static_cast<ShortcutAction>(static_cast<int>(ShortcutAction::goToTab1) + n - 1)});
  }
  return t;
}

QHash<KeyCombo, ShortcutAction> buildTable() {
  QHash<KeyCombo, ShortcutAction> t;
  for (const auto& [combo, action] : bindings()) t.insert(combo, action);
  return t;
}

// A terminal keeps Control with a plain letter (its C0 control codes).
bool keptByTerminal(const KeyCombo& combo) {
  const bool plainLetter = combo.key >= Qt::Key_A && combo.key <= Qt::Key_Z && !combo.keypad;
  return plainLetter && combo.modifiers == controlModifier();
}

}  // namespace

const QList<std::pair<KeyCombo, ShortcutAction>>& bindings() {
  static const Bindings t = buildBindings();
  return t;
}

const QHash<KeyCombo, ShortcutAction>& table() {
  static const QHash<KeyCombo, ShortcutAction> t = buildTable();
  return t;
}

KeyCombo comboOf(const QKeyEvent& event) {
  KeyCombo combo;
  combo.key = event.key();
  combo.modifiers = event.modifiers() & kTracked;
  combo.keypad = event.modifiers().testFlag(Qt::KeypadModifier);
  if (combo.keypad && combo.key == Qt::Key_Insert) combo.key = Qt::Key_0;
  return combo;
}

std::optional<ShortcutAction> match(const KeyCombo& combo) {
  const auto& t = table();
  const auto it = t.constFind(combo);
  if (it == t.constEnd()) return std::nullopt;
  return it.value();
}

bool leftToWindow(const QKeyEvent& event) {
  const KeyCombo combo = comboOf(event);
  return match(combo) && !keptByTerminal(combo);
}

std::optional<KeyCombo> displayCombo(ShortcutAction action) {
  // The key people of this system reach for first: Command on macOS, Control elsewhere.
#ifdef Q_OS_MACOS
  const Qt::KeyboardModifier preferred = commandModifier();
#else
  const Qt::KeyboardModifier preferred = controlModifier();
#endif
  std::optional<KeyCombo> first;
  for (const auto& [combo, bound] : bindings()) {
    if (bound != action || combo.keypad || keptByTerminal(combo)) continue;
    if (combo.modifiers.testFlag(preferred)) return combo;
    if (!first) first = combo;
  }
  return first;
}

QString displayText(const KeyCombo& combo) {
  QString text = QKeySequence(QKeyCombination(combo.modifiers, Qt::Key(combo.key))).toString(QKeySequence::NativeText);
#ifndef Q_OS_MACOS
  // The key with the system's logo is called Super on the desktops Qt names it Meta on.
  text.replace(QStringLiteral("Meta+"), QStringLiteral("Super+"));
#endif
  return text;
}

QKeyCombination findShortcut() {
#ifdef Q_OS_MACOS
  return QKeyCombination(Qt::ControlModifier, Qt::Key_F);  // Command+F
#else
  return QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F);
#endif
}

}  // namespace ShortcutBindings

}  // namespace pylon
