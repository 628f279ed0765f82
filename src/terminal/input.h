// Encoding of what the user does (keys, mouse, paste, focus) into the bytes a program reads.
// These functions are pure: they take the terminal's input modes and return the bytes ("" when
// nothing is to be sent). Terminal wraps them with its own modes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pylon::vt {

enum class Key : uint8_t {
  character,  // a text character, given as `text`
  enter, tab, backspace, escape,
  up, down, left, right, home, end, pageUp, pageDown, insert, del,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};

namespace mods {
inline constexpr uint8_t kShift = 1;
inline constexpr uint8_t kAlt = 2;
inline constexpr uint8_t kCtrl = 4;
inline constexpr uint8_t kMeta = 8;
inline constexpr uint8_t kKeypad = 16;  // the key is on the numeric keypad
}  // namespace mods

enum class MouseTracking : uint8_t { none, x10, normal, buttonEvent, anyEvent };
// How a mouse report is written: one byte per value (the default), UTF-8 values (mode 1005),
// CSI < ... M/m (mode 1006) or decimal values in CSI ... M (mode 1015).
enum class MouseEncoding : uint8_t { normal, utf8, sgr, urxvt };

struct InputModes {
  bool applicationCursor = false;  // DECCKM
  bool applicationKeypad = false;  // DECKPAM
  bool newlineMode = false;        // LNM: Enter sends CR LF
  bool bracketedPaste = false;     // mode 2004
  bool focusEvents = false;        // mode 1004
  MouseTracking mouse = MouseTracking::none;
  MouseEncoding mouseEncoding = MouseEncoding::normal;
};

struct MouseEvent {
  enum class Type : uint8_t { press, release, move, wheelUp, wheelDown };
  Type type = Type::press;
  int button = 0;  // 0 left, 1 middle, 2 right; -1 none (a move without a button)
  int col = 0;     // 0-based cell
  int row = 0;
  uint8_t modifiers = 0;
};

// `text` is the UTF-8 text of the key for Key::character (one character).
std::string encodeKey(const InputModes& modes, Key key, uint8_t modifiers, std::string_view text = {});
std::string encodeMouse(const InputModes& modes, const MouseEvent& event);
// Line breaks become CR, as Enter types them. With bracketed paste on, the text is wrapped in
// the paste markers, and every ESC inside it is removed so the text cannot end the paste early.
std::string encodePaste(const InputModes& modes, std::string_view text);
std::string encodeFocus(const InputModes& modes, bool focused);

}  // namespace pylon::vt
