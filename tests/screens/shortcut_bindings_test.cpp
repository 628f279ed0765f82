// The window's shortcut table: which combinations are bound, exact modifiers, keypad keys,
// Num Lock, and which keys a terminal leaves to the window.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "screens/shortcut_bindings.h"

using namespace pylon;

namespace {
using SA = ShortcutAction;

std::optional<SA> matchKey(int key, Qt::KeyboardModifiers mods) {
  const QKeyEvent event(QEvent::KeyPress, key, mods);
  return ShortcutBindings::match(ShortcutBindings::comboOf(event));
}

const Qt::KeyboardModifiers kCmd = ShortcutBindings::commandModifier();
const Qt::KeyboardModifiers kCtrl = ShortcutBindings::controlModifier();
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kPad = Qt::KeypadModifier;
}  // namespace

TEST(ShortcutBindings, TheTableForCommandAndControl) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    std::optional<SA> expected;
  };
  const QList<Case> cases{
      {Qt::Key_F, kCmd, SA::openFind},
      {Qt::Key_F, kCtrl, SA::openFind},
      {Qt::Key_Equal, kCtrl, SA::zoomIn},
      {Qt::Key_Equal, kCtrl | kShift, SA::zoomIn},
      {Qt::Key_Plus, kCtrl | kShift, SA::zoomIn},  // Shift+= on most layouts
      {Qt::Key_Plus, kCtrl, SA::zoomIn},
      {Qt::Key_Plus, kCtrl | kPad, SA::zoomIn},
      {Qt::Key_Equal, kCmd, SA::zoomIn},
      {Qt::Key_Minus, kCmd, SA::zoomOut},
      {Qt::Key_Minus, kCtrl | kPad, SA::zoomOut},
      {Qt::Key_0, kCtrl, SA::zoomReset},
      {Qt::Key_0, kCmd | kPad, SA::zoomReset},
      {Qt::Key_Insert, kCtrl | kPad, SA::zoomReset},  // keypad 0 with Num Lock off
      {Qt::Key_W, kCmd, SA::closePane},
      {Qt::Key_W, kCtrl | kShift, SA::closePane},
      {Qt::Key_W, kCtrl, std::nullopt},
      {Qt::Key_P, kCmd | kShift, SA::showTabJump},
      {Qt::Key_P, kCtrl | kShift, SA::showTabJump},
      {Qt::Key_P, kCtrl, std::nullopt},
      {Qt::Key_T, kCmd, SA::newTab},
      {Qt::Key_T, kCtrl | kShift, SA::newTab},
      {Qt::Key_T, kCtrl, std::nullopt},
      {Qt::Key_1, kCmd, SA::goToTab1},
      {Qt::Key_8, kCmd, SA::goToTab8},
      {Qt::Key_9, kCmd, SA::goToTab9},
      {Qt::Key_1, kCtrl, std::nullopt},
      {Qt::Key_1, kCmd | kPad, std::nullopt},
      {Qt::Key_Comma, kCmd, SA::showSettings},
      {Qt::Key_Comma, kCtrl, SA::showSettings},
      // The saved-hosts picker: one binding per system, Control+O stays the terminal's.
#ifdef Q_OS_MACOS
      {Qt::Key_O, kCmd | kShift, SA::connectHost},
      {Qt::Key_O, kCtrl | kShift, std::nullopt},
#else
      {Qt::Key_O, kCtrl | kShift, SA::connectHost},
      {Qt::Key_O, kCmd | kShift, std::nullopt},
#endif
      {Qt::Key_O, kCtrl, std::nullopt},
      // Exactly the listed modifiers: an extra one unbinds.
      {Qt::Key_T, kCtrl | kShift | Qt::AltModifier, std::nullopt},
#ifdef Q_OS_MACOS
      {Qt::Key_F, kCtrl | kShift, std::nullopt},
#else
      // Control+F stays with the shell; find has Control+Shift+F beside it.
      {Qt::Key_F, kCtrl | kShift, SA::openFind},
      {Qt::Key_F, kCtrl | kShift | Qt::AltModifier, std::nullopt},
#endif
      {Qt::Key_Minus, kCtrl | kShift, std::nullopt},
      {Qt::Key_Equal, Qt::NoModifier, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchKey(c.key, c.mods), c.expected) << "key " << c.key << " mods " << c.mods.toInt();
  }
}

TEST(ShortcutBindings, TerminalsKeepControlLettersAndLeaveTheRest) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    bool leftToWindow;
  };
  const QList<Case> cases{
      {Qt::Key_F, kCtrl, false},          // ^F belongs to the shell
      {Qt::Key_T, kCtrl | kShift, true},  // new tab
      {Qt::Key_W, kCtrl | kShift, true},
      {Qt::Key_Minus, kCtrl, true},
      {Qt::Key_Equal, kCtrl, true},
      {Qt::Key_0, kCtrl, true},
      {Qt::Key_F, kCmd, true},
#ifndef Q_OS_MACOS
      {Qt::Key_F, kCtrl | kShift, true},  // find
#endif
      {Qt::Key_C, kCtrl, false},  // unbound: the program gets it
      {Qt::Key_A, Qt::NoModifier, false},
  };
  for (const Case& c : cases) {
    const QKeyEvent event(QEvent::KeyPress, c.key, c.mods);
    EXPECT_EQ(ShortcutBindings::leftToWindow(event), c.leftToWindow) << "key " << c.key;
  }
}

// The combination shown for each action (the settings' list): this system's usual modifier,
// never a key the terminal keeps, and one that really runs the action.
TEST(ShortcutBindings, TheShownCombinationIsOneThatReachesTheWindow) {
  struct Case {
    SA action;
    QString text;
  };
  const QList<Case> cases{
#ifdef Q_OS_MACOS
      {SA::newTab, QString::fromUtf8("⌘T")},     {SA::openFind, QString::fromUtf8("⌘F")},
      {SA::zoomIn, QString::fromUtf8("⌘+")},     {SA::goToTab3, QString::fromUtf8("⌘3")},
      {SA::connectHost, QString::fromUtf8("⇧⌘O")},
#else
      {SA::newTab, "Ctrl+Shift+T"},  {SA::openFind, "Ctrl+Shift+F"},  // not Ctrl+F: the shell's
      {SA::zoomIn, "Ctrl++"},        {SA::zoomOut, "Ctrl+-"},
      {SA::goToTab3, "Super+3"},     {SA::showSettings, "Ctrl+,"},
      {SA::connectHost, "Ctrl+Shift+O"},
#endif
  };
  for (const Case& c : cases) {
    const auto combo = ShortcutBindings::displayCombo(c.action);
    ASSERT_TRUE(combo.has_value());
    EXPECT_EQ(ShortcutBindings::displayText(*combo), c.text);
    EXPECT_EQ(ShortcutBindings::match(*combo), c.action);
    const QKeyEvent event(QEvent::KeyPress, combo->key, combo->modifiers);
    EXPECT_TRUE(ShortcutBindings::leftToWindow(event)) << c.text.toStdString();
  }
}
