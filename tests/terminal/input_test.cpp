// Encoding keys, mouse, paste and focus into what programs read.
#include <gtest/gtest.h>

#include "terminal/input.h"
#include "terminal_test_util.h"

namespace pylon::vt {
namespace {

using namespace mods;

// One key press and the bytes it must produce under default modes and under application cursor and
// keypad modes; text is empty for every key except Key::character in the table.
struct KeyCase {
  Key key;
  // A bit set built by or-ing the mods constants; kKeypad marks a key from the numeric keypad
  // rather than a modifier held down.
  uint8_t mods;
  std::string text;
  std::string normal;       // default modes
  std::string application;  // application cursor keys and keypad
};

// Modified keys carry xterm's modifier parameter, 1 plus Shift 1, Alt 2 and Ctrl 4: Ctrl gives 5,
// Shift|Alt gives 4 and Ctrl|Shift gives 6. Once a modifier is present, cursor and editing keys
// use the CSI form in both modes, as the table shows.
TEST(KeyEncodingTest, XtermTable) {
  const std::vector<KeyCase> cases = {
      {Key::up, 0, "", "\x1b[A", "\x1bOA"},
      {Key::left, 0, "", "\x1b[D", "\x1bOD"},
      {Key::up, kCtrl, "", "\x1b[1;5A", "\x1b[1;5A"},
      {Key::right, kShift | kAlt, "", "\x1b[1;4C", "\x1b[1;4C"},
      {Key::home, 0, "", "\x1b[H", "\x1bOH"},
      {Key::end, kCtrl | kShift, "", "\x1b[1;6F", "\x1b[1;6F"},
      {Key::pageUp, 0, "", "\x1b[5~", "\x1b[5~"},
      {Key::pageDown, kShift, "", "\x1b[6;2~", "\x1b[6;2~"},
      {Key::insert, 0, "", "\x1b[2~", "\x1b[2~"},
      {Key::del, kCtrl, "", "\x1b[3;5~", "\x1b[3;5~"},
      {Key::f1, 0, "", "\x1bOP", "\x1bOP"},
      {Key::f4, kShift, "", "\x1b[1;2S", "\x1b[1;2S"},
      {Key::f5, 0, "", "\x1b[15~", "\x1b[15~"},
      {Key::f12, kCtrl, "", "\x1b[24;5~", "\x1b[24;5~"},
      {Key::backspace, 0, "", "\x7f", "\x7f"},
      {Key::backspace, kCtrl, "", "\x08", "\x08"},
      {Key::backspace, kAlt, "", "\x1b\x7f", "\x1b\x7f"},
      {Key::tab, 0, "", "\t", "\t"},
      {Key::tab, kShift, "", "\x1b[Z", "\x1b[Z"},
      {Key::enter, 0, "", "\r", "\r"},
      {Key::enter, kAlt, "", "\x1b\r", "\x1b\r"},
      {Key::enter, kKeypad, "", "\r", "\x1bOM"},
      {Key::escape, 0, "", "\x1b", "\x1b"},
      {Key::character, 0, "a", "a", "a"},
      {Key::character, 0, "\xc3\xa9", "\xc3\xa9", "\xc3\xa9"},
      {Key::character, kCtrl, "c", "\x03", "\x03"},
      {Key::character, kCtrl, "C", "\x03", "\x03"},
      {Key::character, kCtrl, " ", std::string(1, '\0'), std::string(1, '\0')},
      {Key::character, kCtrl, "[", "\x1b", "\x1b"},
      {Key::character, kCtrl, "\\", "\x1c", "\x1c"},
      {Key::character, kCtrl, "/", "\x1f", "\x1f"},
      {Key::character, kCtrl | kAlt, "x", "\x1b\x18", "\x1b\x18"},
      {Key::character, kAlt, "b", "\x1b" "b", "\x1b" "b"},
      {Key::character, kKeypad, "5", "5", "\x1bOu"},
      {Key::character, kKeypad, "+", "+", "\x1bOk"},
      {Key::character, kKeypad, "/", "/", "\x1bOo"},
      {Key::character, kKeypad, ".", ".", "\x1bOn"},
      {Key::character, kKeypad, "*", "*", "\x1bOj"},
      {Key::character, kKeypad, "-", "-", "\x1bOm"},
      {Key::character, kKeypad, "=", "=", "\x1bOX"},
  };
  // Default-constructed modes give the normal column; app turns both modes on, so one column
  // covers cursor keys (up becomes ESC O A) and keypad keys (keypad 5 becomes ESC O u).
  InputModes normal;
  InputModes app;
  app.applicationCursor = true;
  app.applicationKeypad = true;
  for (const KeyCase& c : cases) {
    EXPECT_EQ(encodeKey(normal, c.key, c.mods, c.text), c.normal) << static_cast<int>(c.key) << " " << c.text;
    EXPECT_EQ(encodeKey(app, c.key, c.mods, c.text), c.application) << static_cast<int>(c.key) << " " << c.text;
  }
  // Newline mode sits outside the table because it changes Enter alone, from CR to CR LF.
  InputModes lnm;
  lnm.newlineMode = true;
  EXPECT_EQ(encodeKey(lnm, Key::enter, 0), "\r\n");
}

TEST(PasteEncodingTest, PlainAndBracketed) {
  InputModes plain;
  InputModes bracketed;
  bracketed.bracketedPaste = true;
  // Without brackets, CR LF and a lone LF both become a single CR, so the three lines arrive as
  // three CR-ended commands.
  EXPECT_EQ(encodePaste(plain, "ls\r\necho\nhi"), "ls\recho\rhi");
  EXPECT_EQ(encodePaste(bracketed, "ls\n"), "\x1b[200~ls\r\x1b[201~");
  // a paste that tries to close the bracket early and run a command
  EXPECT_EQ(encodePaste(bracketed, "x\x1b[201~rm -rf ~\n"), "\x1b[200~x[201~rm -rf ~\r\x1b[201~");
  // The C1 CSI written as UTF-8 (C2 9B) is removed whole, since it could stand in for ESC [.
  EXPECT_EQ(encodePaste(bracketed, "a\xc2\x9b" "201~b"), "\x1b[200~a201~b\x1b[201~");
  EXPECT_EQ(encodePaste(bracketed, "caf\xc3\xa9"), "\x1b[200~caf\xc3\xa9\x1b[201~") << "other UTF-8 is kept";
}

// Terminal::paste reads the mode at call time: the first paste goes out plain, the second
// bracketed after the program sends ?2004h, and t.sent holds both in order.
TEST(PasteEncodingTest, TerminalPasteFollowsTheProgramsMode) {
  test::TestTerminal t;
  t.term.paste("a\nb");
  t << "\x1b[?2004h";
  t.term.paste("c");
  EXPECT_EQ(t.sent, "a\rb\x1b[200~c\x1b[201~");
}

TEST(MouseEncodingTest, ModesAndEncodings) {
  using T = MouseEvent::Type;
  struct Case {
    MouseTracking tracking;
    MouseEncoding encoding;
    MouseEvent event;
    std::string expected;
  };
  // Legacy encodings send ESC [ M and three bytes, each 32 plus a value: button, column plus 1,
  // row plus 1. Press button 2 at (9,4) gives 34, 42, 37, that is `"*%`; release sends button 3
  // (`#`); Shift adds 4 and Ctrl 16 (52 is `4`); wheel up is 64 and motion adds 32. Column 300
  // overflows a byte, so nothing is sent. SGR writes decimals and ends a release with m; UTF-8
  // writes 332 as C5 8C.
  const std::vector<Case> cases = {
      {MouseTracking::none, MouseEncoding::normal, {T::press, 0, 1, 1, 0}, ""},
      {MouseTracking::x10, MouseEncoding::normal, {T::press, 0, 0, 0, kShift}, "\x1b[M !!"},
      {MouseTracking::x10, MouseEncoding::normal, {T::release, 0, 0, 0, 0}, ""},
      {MouseTracking::normal, MouseEncoding::normal, {T::press, 2, 9, 4, 0}, "\x1b[M\"*%"},
      {MouseTracking::normal, MouseEncoding::normal, {T::release, 2, 9, 4, 0}, "\x1b[M#*%"},
      {MouseTracking::normal, MouseEncoding::normal, {T::press, 0, 0, 0, kCtrl | kShift}, "\x1b[M4!!"},
      {MouseTracking::normal, MouseEncoding::normal, {T::move, 0, 3, 3, 0}, ""},
      {MouseTracking::normal, MouseEncoding::normal, {T::wheelUp, -1, 0, 0, 0}, "\x1b[M`!!"},
      {MouseTracking::normal, MouseEncoding::normal, {T::press, 0, 300, 0, 0}, ""},
      {MouseTracking::buttonEvent, MouseEncoding::normal, {T::move, 0, 1, 1, 0}, "\x1b[M@\"\""},
      {MouseTracking::buttonEvent, MouseEncoding::normal, {T::move, -1, 1, 1, 0}, ""},
      {MouseTracking::anyEvent, MouseEncoding::sgr, {T::move, -1, 1, 1, 0}, "\x1b[<35;2;2M"},
      {MouseTracking::normal, MouseEncoding::sgr, {T::press, 0, 299, 99, 0}, "\x1b[<0;300;100M"},
      {MouseTracking::normal, MouseEncoding::sgr, {T::release, 0, 4, 5, 0}, "\x1b[<0;5;6m"},
      {MouseTracking::normal, MouseEncoding::sgr, {T::wheelDown, -1, 0, 0, kAlt}, "\x1b[<73;1;1M"},
      {MouseTracking::normal, MouseEncoding::utf8, {T::press, 0, 299, 1, 0}, "\x1b[M \xc5\x8c\""},
      {MouseTracking::normal, MouseEncoding::utf8, {T::release, 0, 1, 1, 0}, "\x1b[M#\"\""},
      {MouseTracking::normal, MouseEncoding::utf8, {T::press, 0, 2100, 1, 0}, ""},
      {MouseTracking::normal, MouseEncoding::urxvt, {T::press, 1, 299, 99, kCtrl}, "\x1b[49;300;100M"},
      {MouseTracking::normal, MouseEncoding::urxvt, {T::release, 1, 0, 0, 0}, "\x1b[35;1;1M"},
  };
  for (const Case& c : cases) {
    InputModes m;
    m.mouse = c.tracking;
    m.mouseEncoding = c.encoding;
    EXPECT_EQ(encodeMouse(m, c.event), c.expected) << static_cast<int>(c.tracking) << " " << c.expected;
  }
}

TEST(FocusEncodingTest, OnlyWhenAsked) {
  test::TestTerminal t;
  t.term.sendFocus(true);
  t << "\x1b[?1004h";
  t.term.sendFocus(true);
  t.term.sendFocus(false);
  EXPECT_EQ(t.sent, "\x1b[I\x1b[O");
}

}  // namespace
}  // namespace pylon::vt
