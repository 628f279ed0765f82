// Feeds random bytes to the terminal engine between random resizes (up to the engine's largest
// sizes), resets, selections, text extraction and key and mouse encoding, and checks that
// whatever the engine sends towards the host on its own is one of the standard replies (device
// attributes, status, cursor position, terminal parameters, mode reports and status strings),
// that the size it reports is the size it has, and that encoded input stays bounded.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/terminal.h"
#include "terminal/view_controller.h"

using namespace pylon::vt;

namespace {

bool digits(const std::string& s, size_t& i) {
  size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i > start && i - start <= 5;
}

// Numbers separated by ';' or ':' (SGR with its sub-parameters), each of at most five digits.
bool parameterList(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    if (!digits(s, i)) return false;
    if (i < s.size() && s[i] != ';' && s[i] != ':') return false;
    if (i < s.size()) ++i;
    if (i == s.size() && (s.back() == ';' || s.back() == ':')) return false;
  }
  return true;
}

bool numberPairWithin(const std::string& s, int limit) {
  size_t i = 0;
  if (!digits(s, i) || i >= s.size() || s[i] != ';') return false;
  int first = std::atoi(s.c_str());
  size_t b = ++i;
  if (!digits(s, i) || i != s.size()) return false;
  int second = std::atoi(s.c_str() + b);
  return first >= 1 && first <= second && second <= limit;
}

// DECRQSS: the "invalid" form, or one of the settings it reports, in the form that sets it.
bool isStatusString(const std::string& s, int cols, int rows) {
  if (s == "\x1bP0$r\x1b\\") return true;
  const std::string head = "\x1bP1$r", tail = "\x1b\\";
  if (s.size() < head.size() + tail.size() + 1 || s.compare(0, head.size(), head) != 0 ||
      s.compare(s.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string body = s.substr(head.size(), s.size() - head.size() - tail.size());
  const char final = body.back();
  const std::string params = body.substr(0, body.size() - 1);
  if (final == 'm') return body.compare(0, 1, "0") == 0 && parameterList(params);
  if (final == 'r') return numberPairWithin(params, rows);
  if (final == 's') return numberPairWithin(params, cols);
  if (body == "62;1\"p") return true;
  return body.size() == 3 && body[0] >= '1' && body[0] <= '6' && body.compare(1, 2, " q") == 0;
}

// One reply, as produced by a single query.
bool isStandardReply(const std::string& s, int cols, int rows) {
  if (s == "\x1b[?62;22c" || s == "\x1b[>1;10;0c" || s == "\x1b[0n") return true;
  if (s == "\x1bP!|00000000\x1b\\") return true;                                    // DA3
  if (s == "\x1b[2;1;1;128;128;1;0x" || s == "\x1b[3;1;1;128;128;1;0x") return true;  // DECREQTPARM
  if (s.compare(0, 2, "\x1bP") == 0) return isStatusString(s, cols, rows);
  if (s.size() < 5 || s.compare(0, 2, "\x1b[") != 0) return false;
  size_t i = 2;
  if (s[i] == '?') ++i;
  size_t a = i;
  if (!digits(s, i) || i >= s.size() || s[i] != ';') return false;
  int first = std::atoi(s.c_str() + a);
  ++i;
  size_t b = i;
  if (!digits(s, i)) return false;
  int second = std::atoi(s.c_str() + b);
  std::string tail = s.substr(i);
  if (tail == "R") return first >= 1 && first <= rows && second >= 1 && second <= cols;
  if (tail == "$y") return second >= 0 && second <= 4;
  return false;
}

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: ", what);
  for (unsigned char c : detail) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Terminal term(in.ConsumeIntegralInRange(1, 300), in.ConsumeIntegralInRange(1, 120),
                in.ConsumeIntegralInRange<size_t>(0, 200));
  ViewController view(term);
  term.onOutput = [&](std::string reply) {
    if (!isStandardReply(reply, term.cols(), term.rows())) fail("unexpected reply", reply);
  };
  term.onTitle = [](const std::string& t) {
    if (t.size() > Terminal::kMaxTitleLength) fail("title too long", t.substr(0, 32));
  };
  term.onResize = [&](int cols, int rows) {
    if (cols < 1 || rows < 1 || cols > Terminal::kMaxCols || rows > Terminal::kMaxRows) {
      fail("reported size", std::to_string(cols) + "x" + std::to_string(rows));
    }
  };
  term.onCwdReport = [](const std::string& uri) {
    if (uri.size() > 64 * 1024) fail("directory report too long", uri.substr(0, 32));
  };

  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 12)) {
      case 0:
        term.resize(in.ConsumeIntegralInRange(1, 300), in.ConsumeIntegralInRange(1, 120));
        break;
      case 1: {
        int64_t line = term.firstLine() + in.ConsumeIntegralInRange<int64_t>(0, term.endLine() - term.firstLine());
        view.startSelection({line, in.ConsumeIntegralInRange(0, term.cols())},
                            static_cast<SelectionMode>(in.ConsumeIntegralInRange(0, 2)));
        break;
      }
      case 2: {
        int64_t line = term.firstLine() + in.ConsumeIntegralInRange<int64_t>(-2, term.endLine() - term.firstLine() + 2);
        view.extendSelection({line, in.ConsumeIntegralInRange(-1, term.cols() + 1)});
        (void)view.selectedText();
        break;
      }
      case 3:
        (void)term.bufferText();
        (void)view.addHighlight({term.screenTop(), 0}, {term.endLine() - 1, term.cols() - 1}, 0x80FFFF00);
        break;
      case 4:
        if (in.ConsumeIntegralInRange(0, 15) == 0) term.reset();
        break;
      case 5: {
        const auto key = static_cast<Key>(in.ConsumeIntegralInRange(0, static_cast<int>(Key::f12)));
        const auto modifiers = in.ConsumeIntegral<uint8_t>();
        const std::string text = in.ConsumeRandomLengthString(8);
        const std::string bytes = term.encodeKey(key, modifiers, text);
        if (bytes.size() > 64) fail("key encoding too long", bytes);
        break;
      }
      case 6: {
        MouseEvent event;
        event.type = static_cast<MouseEvent::Type>(in.ConsumeIntegralInRange(0, 4));
        event.button = in.ConsumeIntegralInRange(-1, 3);
        event.col = in.ConsumeIntegralInRange(-2, term.cols() + 2);
        event.row = in.ConsumeIntegralInRange(-2, term.rows() + 2);
        event.modifiers = in.ConsumeIntegral<uint8_t>();
        const std::string bytes = term.encodeMouse(event);
        if (bytes.size() > 64) fail("mouse encoding too long", bytes);
        if (term.mouseTracking() == MouseTracking::none && !bytes.empty()) fail("mouse report without tracking", bytes);
        break;
      }
      default: {
        std::string chunk = in.ConsumeRandomLengthString(in.ConsumeBool() ? 256 : 8192);
        term.write(chunk);
        break;
      }
    }
    const CursorState c = term.cursor();
    if (c.row < 0 || c.row >= term.rows() || c.col < 0 || c.col >= term.cols()) fail("cursor outside", "");
    for (int r = 0; r < term.rows(); ++r) {
      const Row& row = term.screenRow(r);
      if (row.cells.size() != static_cast<size_t>(term.cols())) fail("row width", std::to_string(r));
      // the used length the row believes in must be the real one
      size_t used = row.cells.size();
      while (used > 0 && row.cells[used - 1].isBlank()) --used;
      if (row.usedLength() != used) fail("used length", std::to_string(r));
    }
  }
  // what the user does never loops back into replies: paste and keys go out as encoded
  InputModes modes = term.inputModes();
  std::string pasted = encodePaste(modes, "a\x1b[201~b");
  if (modes.bracketedPaste && pasted.find("\x1b[201~") != pasted.size() - 6) fail("paste escapes", pasted);
  return 0;
}
