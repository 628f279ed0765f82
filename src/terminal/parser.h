// The byte-level parser: the DEC/ANSI state machine with streaming UTF-8.
//
// Bytes go in through feed(); the parser calls its listener for each printable character,
// control function and complete sequence. It keeps no screen state, so it can be tested by
// recording the calls. A character or sequence split between two feed() calls is completed by
// the next call. Malformed UTF-8 becomes U+FFFD. OSC strings are capped at kMaxStringLength
// bytes (a longer one is dropped whole), and so are DCS strings, which come to the listener with
// their parameters and final byte; SOS, PM and APC strings are consumed and dropped.
// Controls start with a 7-bit byte only: the C1 range written as UTF-8 (U+0080-U+009F) is
// dropped like any other character that shows nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pylon::vt {

// Parameters of a CSI sequence. A value of 0 means "given as 0 or not given" (every function
// this terminal implements treats both alike). Sub-parameters (after ':') are marked.
struct CsiParams {
  static constexpr int kMax = 32;
  uint16_t values[kMax] = {};
  uint32_t subMask = 0;  // bit i: values[i] came after ':' (a sub-parameter of the one before)
  int count = 0;

  int get(int i, int fallback) const { return i < count && values[i] ? values[i] : fallback; }
  int raw(int i) const { return i < count ? values[i] : 0; }
  bool isSub(int i) const { return i < count && (subMask >> i & 1u); }
};

struct CsiSequence {
  CsiParams params;
  char prefix = 0;        // private marker: '?', '>', '<', '=' or 0
  char intermediate = 0;  // the first intermediate byte (0x20-0x2F) or 0
  char final = 0;
};

class ParserListener {
 public:
  virtual ~ParserListener() = default;
  // One character (never a control character).
  virtual void print(char32_t cp) = 0;
  // A run of printable ASCII (0x20-0x7E), the common case, handled in bulk.
  virtual void printAscii(const char* text, size_t length) = 0;
  // Text as UTF-8 (see terminal/utf8.h): prints what it can from the start of `text`, as
  // print() would get it character by character (U+0080-U+009F show nothing), and returns the
  // bytes it took. It may stop anywhere before a character; it stops at the latest at a byte that
  // is not text, at a character cut off by the end of `text`, and before a stretch of
  // utf8::kBulkAscii printable ASCII (printAscii's). The parser goes on from where it stopped.
  virtual size_t printUtf8(const char* text, size_t length) {
    (void)text;
    (void)length;
    return 0;
  }
  // A C0 control character (BEL, BS, HT, LF, VT, FF, CR, SO, SI, ...).
  virtual void execute(uint8_t control) = 0;
  // ESC followed by at most one intermediate and a final byte.
  virtual void escDispatch(char intermediate, char final) = 0;
  virtual void csiDispatch(const CsiSequence& sequence) = 0;
  // The body of an OSC string, without its introducer and terminator.
  virtual void oscDispatch(std::string_view body) = 0;
  // A DCS string: its parameters, intermediate and final byte in `header`, then its data.
  virtual void dcsDispatch(const CsiSequence& header, std::string_view data) = 0;
};

class Parser {
 public:
  static constexpr size_t kMaxStringLength = 4096;

  explicit Parser(ParserListener& listener) : m_listener(listener) {}

  void feed(std::string_view bytes);
  void reset();

 private:
  enum class State : uint8_t {
    ground,
    escape,
    escapeIntermediate,
    csiEntry,
    csiParam,
    csiIntermediate,
    csiIgnore,
    oscString,
    dcsHeader,      // DCS parameters, intermediate and final byte
    dcsString,      // DCS data until ST
    ignoredString,  // SOS, PM, APC and malformed DCS: consumed until ST, CAN or SUB
  };

  void step(uint8_t byte);
  void decodeUtf8(uint8_t byte);
  // Prints text from p on: printable ASCII mixed with whole, well-formed multi-byte characters,
  // through the listener's printUtf8 and, where that stops, print(). Stops at anything else and
  // before a long stretch of ASCII (printed in bulk by the caller); returns where it stopped.
  const char* printText(const char* p, const char* end);
  void dispatchCodepoint(char32_t cp);
  void escapeByte(uint8_t byte);
  void clearSequence();
  void paramDigit(uint8_t byte);
  void paramSeparator(bool sub);
  void finishParams();
  void dispatchCsi(uint8_t final);
  void finishOsc();
  void dcsHeaderByte(uint8_t byte);
  void finishDcs();
  void appendString(uint8_t byte);

  ParserListener& m_listener;
  State m_state = State::ground;
  // UTF-8 decoder
  uint32_t m_codepoint = 0;
  uint8_t m_needed = 0;
  uint8_t m_lower = 0x80, m_upper = 0xBF;
  // sequence being collected
  CsiSequence m_csi;
  uint32_t m_param = 0;
  bool m_paramStarted = false;
  bool m_nextIsSub = false;
  std::string m_string;
  bool m_stringOverflow = false;
};

}  // namespace pylon::vt
