/*
 * Turns what the user does into the bytes a program reads, with no state kept between calls: each
 * function reads the input modes and returns a new string, empty when nothing is to be sent.
 * encodeKey picks per key among plain bytes, SS3 or CSI letter keys and CSI tilde keys; the
 * helpers add the xterm modifier parameter, and Alt or Meta adds an ESC prefix to plain bytes.
 * encodeMouse builds a button code, adds modifier bits and writes it in one of four report
 * formats. encodePaste turns line breaks into CR and, under bracketed paste, drops escapes;
 * encodeFocus reports focus changes.
 */
#include "terminal/input.h"

#include "terminal/cell.h"

namespace pylon::vt {

namespace {

// The xterm modifier parameter: 1 + shift + 2 alt + 4 ctrl + 8 meta.
int modifierParam(uint8_t m) {
  // Shift plus Ctrl gives 1 + 1 + 4 = 6, so Ctrl+Shift+Up becomes ESC [1;6A.
  return 1 + ((m & mods::kShift) ? 1 : 0) + ((m & mods::kAlt) ? 2 : 0) + ((m & mods::kCtrl) ? 4 : 0) +
         ((m & mods::kMeta) ? 8 : 0);
}

// kKeypad is left out, so a keypad key with no other modifier counts as unmodified.
bool hasModifiers(uint8_t m) { return (m & (mods::kShift | mods::kAlt | mods::kCtrl | mods::kMeta)) != 0; }

// Keys of the form CSI 1;m X (or SS3 X / CSI X without modifiers).
std::string letterKey(char final, bool ss3, uint8_t m) {
  // With modifiers the CSI form is used even when ss3 is asked for: Shift+F1 gives ESC [1;2P.
  if (hasModifiers(m)) return "\x1b[1;" + std::to_string(modifierParam(m)) + final;
  return std::string(ss3 ? "\x1bO" : "\x1b[") + final;
}

// Keys of the form CSI n ~ (or CSI n;m ~).
std::string tildeKey(int number, uint8_t m) {
  // Ctrl+Delete gives "ESC [3" then ";5" then "~".
  std::string s = "\x1b[" + std::to_string(number);
  if (hasModifiers(m)) s += ";" + std::to_string(modifierParam(m));
  return s + "~";
}

// Ctrl with a character: the C0 control xterm sends, or -1 when the character has none.
int controlCode(char c) {
  // Lower case maps like upper case: 'a' and 'A' both give 1.
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  // '@' gives NUL and '[' gives ESC (0x1B).
  if (c >= '@' && c <= '_') return c - '@';  // @ A-Z [ \ ] ^ _
  switch (c) {
    // Digits 2 to 8 follow this table: 2 gives NUL, 3 to 7 step from 0x1B to 0x1F, and 8 gives
    // DEL.
    case ' ': case '2': return 0;
    case '3': return 0x1B;
    case '4': return 0x1C;
    case '5': return 0x1D;
    case '6': return 0x1E;
    case '7': case '/': case '-': return 0x1F;
    case '8': case '?': return 0x7F;
    default: return -1;
  }
}

std::string withAlt(uint8_t m, std::string s) {
  // Alt and Meta held together still add only one ESC.
  if (m & (mods::kAlt | mods::kMeta)) s.insert(s.begin(), '\x1b');
  return s;
}

}  // namespace

std::string encodeKey(const InputModes& modes, Key key, uint8_t m, std::string_view text) {
  // A keypad key with Shift, Alt, Ctrl or Meta held falls through to the ordinary encoding.
  const bool keypadApp = modes.applicationKeypad && (m & mods::kKeypad) && !hasModifiers(m);
  switch (key) {
    case Key::character: {
      if (text.empty()) return {};
      if (keypadApp && text.size() == 1) {
        // SS3 and the character plus 0x40 (keypad 5 sends ESC O u, / sends ESC O o); = sends X.
        static constexpr std::string_view kKeypadChars = "0123456789+-*/.,";
        if (text[0] == '=') return "\x1bOX";
        if (kKeypadChars.find(text[0]) != std::string_view::npos)
          return std::string("\x1bO") + static_cast<char>(text[0] + 0x40);
      }
      // Only a single byte is mapped; multi-byte text, and characters without a control code such
      // as '1', go out as typed.
      if ((m & mods::kCtrl) && text.size() == 1) {
        int code = controlCode(text[0]);
        if (code >= 0) return withAlt(m, std::string(1, static_cast<char>(code)));
      }
      return withAlt(m, std::string(text));
    }
    case Key::enter:
      // Keypad Enter ignores newlineMode.
      if (keypadApp) return "\x1bOM";
      return withAlt(m, modes.newlineMode ? "\r\n" : "\r");
    case Key::tab:
      // Shift+Tab sends CSI Z whatever else is held, with no ESC added for Alt.
      if (m & mods::kShift) return "\x1b[Z";
      return withAlt(m, "\t");
    case Key::backspace:
      return withAlt(m, (m & mods::kCtrl) ? "\x08" : "\x7f");
    case Key::escape:
      return withAlt(m, "\x1b");
    // applicationCursor chooses SS3 only for an unmodified key.
    case Key::up: return letterKey('A', modes.applicationCursor, m);
    case Key::down: return letterKey('B', modes.applicationCursor, m);
    case Key::right: return letterKey('C', modes.applicationCursor, m);
    case Key::left: return letterKey('D', modes.applicationCursor, m);
    case Key::home: return letterKey('H', modes.applicationCursor, m);
    case Key::end: return letterKey('F', modes.applicationCursor, m);
    case Key::insert: return tildeKey(2, m);
    case Key::del: return tildeKey(3, m);
    case Key::pageUp: return tildeKey(5, m);
    case Key::pageDown: return tildeKey(6, m);
    case Key::f1: return letterKey('P', true, m);
    case Key::f2: return letterKey('Q', true, m);
    case Key::f3: return letterKey('R', true, m);
    case Key::f4: return letterKey('S', true, m);
    case Key::f5: return tildeKey(15, m);
    case Key::f6: return tildeKey(17, m);
    case Key::f7: return tildeKey(18, m);
    case Key::f8: return tildeKey(19, m);
    case Key::f9: return tildeKey(20, m);
    case Key::f10: return tildeKey(21, m);
    case Key::f11: return tildeKey(23, m);
    case Key::f12: return tildeKey(24, m);
  }
  // Reached only for a value outside the Key enumerators.
  return {};
}

std::string encodeMouse(const InputModes& modes, const MouseEvent& e) {
  using Type = MouseEvent::Type;
  // A position outside the grid (negative) sends nothing.
  if (modes.mouse == MouseTracking::none || e.col < 0 || e.row < 0) return {};
  const bool x10 = modes.mouse == MouseTracking::x10;
  // X10 reports presses only; it also gets no modifier bits below.
  if (x10 && e.type != Type::press) return {};
  if (e.type == Type::move) {
    // Normal tracking reports no motion, buttonEvent reports motion only while a button is held,
    // and anyEvent reports all motion.
    if (modes.mouse == MouseTracking::normal) return {};
    if (modes.mouse == MouseTracking::buttonEvent && e.button < 0) return {};
  }

  int code = 0;
  switch (e.type) {
    case Type::wheelUp: code = 64; break;
    case Type::wheelDown: code = 65; break;
    // A move with the left button held gives 32; a bare move gives 32 + 3 = 35.
    case Type::move: code = 32 + (e.button >= 0 && e.button <= 2 ? e.button : 3); break;
    case Type::release:
      // Only SGR can name the released button; the other encodings send code 3 for any release.
      code = modes.mouseEncoding == MouseEncoding::sgr ? (e.button >= 0 && e.button <= 2 ? e.button : 0) : 3;
      break;
    case Type::press:
      // Presses of buttons outside 0 to 2 send nothing.
      if (e.button < 0 || e.button > 2) return {};
      code = e.button;
      break;
  }
  if (!x10) {
    // A Ctrl+Shift left press gives 0 + 4 + 16 = 20.
    if (e.modifiers & mods::kShift) code += 4;
    if (e.modifiers & (mods::kAlt | mods::kMeta)) code += 8;
    if (e.modifiers & mods::kCtrl) code += 16;
  }

  // Reports count columns and rows from 1.
  const int col = e.col + 1;
  const int row = e.row + 1;
  switch (modes.mouseEncoding) {
    case MouseEncoding::sgr:
      return "\x1b[<" + std::to_string(code) + ";" + std::to_string(col) + ";" + std::to_string(row) +
             (e.type == Type::release ? "m" : "M");
    case MouseEncoding::urxvt:
      // urxvt keeps the 32 offset on the code but writes positions in decimal.
      return "\x1b[" + std::to_string(32 + code) + ";" + std::to_string(col) + ";" + std::to_string(row) + "M";
    case MouseEncoding::utf8: {
      // Each value offset by 32 as one UTF-8 character of at most two bytes.
      if (32 + col > 0x7FF || 32 + row > 0x7FF) return {};
      std::string s = "\x1b[M";
      for (int v : {32 + code, 32 + col, 32 + row}) appendUtf8(s, static_cast<char32_t>(v));
      return s;
    }
    case MouseEncoding::normal:
      break;
  }
  // The default encoding puts each value in one byte offset by 32; positions past 223 do not fit.
  if (col > 223 || row > 223) return {};
  std::string s = "\x1b[M";
  s.push_back(static_cast<char>(32 + code));
  s.push_back(static_cast<char>(32 + col));
  s.push_back(static_cast<char>(32 + row));
  return s;
}

std::string encodePaste(const InputModes& modes, std::string_view text) {
  std::string body;
  body.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // The CR of a CR LF pair is skipped and the LF becomes CR below, so the pair types one CR; a
    // lone CR stays.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF types one Enter
    if (c == '\n') c = '\r';
    if (modes.bracketedPaste && c == '\x1b') continue;
    // C1 controls written in UTF-8 (U+0080-U+009F, among them the one-character CSI) go too.
    if (modes.bracketedPaste && c == '\xC2' && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) < 0xA0 && static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      // Skips the 0xC2 lead byte and its continuation byte together.
      ++i;
      continue;
    }
    body.push_back(c);
  }
  if (!modes.bracketedPaste) return body;
  return "\x1b[200~" + body + "\x1b[201~";
}

std::string encodeFocus(const InputModes& modes, bool focused) {
  // Nothing is sent unless mode 1004 is on.
  if (!modes.focusEvents) return {};
  return focused ? "\x1b[I" : "\x1b[O";
}

}  // namespace pylon::vt
