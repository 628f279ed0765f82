/*
 * Splits the program's byte stream into printable text, C0 controls, and escape, CSI, OSC and DCS
 * sequences, handing each to m_listener. feed() is the entry point: in ground state it passes runs
 * of printable ASCII and whole UTF-8 characters in bulk, and leaves every other byte to step(), a
 * byte-at-a-time state machine whose state lasts across calls, so a sequence may be split between
 * feeds. CSI and DCS headers gather numeric parameters into m_csi through paramDigit,
 * paramSeparator and finishParams. OSC and DCS bodies gather into m_string, and decodeUtf8 keeps a
 * partly read character in m_needed and m_codepoint.
 */
#include "terminal/parser.h"

#include "terminal/utf8.h"

namespace pylon::vt {

namespace {
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;
constexpr uint8_t kBel = 0x07;
constexpr char32_t kReplacement = 0xFFFD;
}  // namespace

// A half-decoded UTF-8 character is dropped without printing a replacement.
void Parser::reset() {
  m_state = State::ground;
  m_needed = 0;
  clearSequence();
}

void Parser::feed(std::string_view bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    // The fast paths run only when no multi-byte character is half decoded; otherwise its
    // continuation bytes must go through step().
    if (m_state == State::ground && m_needed == 0) {
      const char* run = utf8::scanPrintable(p, end);
      // ASCII before anything but a multi-byte character, and long stretches of it, in bulk.
      if (run != p && (run - p >= utf8::kBulkAscii || run == end || !utf8::isLeadByte(static_cast<uint8_t>(*run)))) {
        m_listener.printAscii(p, static_cast<size_t>(run - p));
        p = run;
        continue;
      }
      // When printText takes nothing, the byte falls through to step() below.
      if (run != p || utf8::isLeadByte(static_cast<uint8_t>(*p))) {
        const char* next = printText(p, end);
        if (next != p) {
          p = next;
          continue;
        }
      }
    } else if (m_state == State::csiParam || m_state == State::csiEntry) {
      // Parameter digits and separators, the bulk of colour sequences.
      while (p < end) {
        const auto b = static_cast<uint8_t>(*p);
        if (b >= '0' && b <= '9') {
          paramDigit(b);
        } else if (b == ';' || b == ':') {
          paramSeparator(b == ':');
        } else {
          break;
        }
        // After the first digit or separator the state is csiParam, where a prefix byte such as
        // '?' is no longer accepted.
        m_state = State::csiParam;
        ++p;
      }
      if (p == end) break;
    }
    // Every byte the fast paths leave, including the one that stopped the parameter loop, goes
    // through step().
    step(static_cast<uint8_t>(*p++));
  }
}

const char* Parser::printText(const char* p, const char* end) {
  while (p < end) {
    // printUtf8 returns how many bytes it took, which may be none.
    p += m_listener.printUtf8(p, static_cast<size_t>(end - p));
    // Stops before a long ASCII stretch so feed() can pass it in bulk.
    if (p == end || (utf8::isPrintableAscii(static_cast<uint8_t>(*p)) && utf8::longAsciiAhead(p, end))) break;
    // A character the listener left: the general way.
    const auto b = static_cast<uint8_t>(*p);
    char32_t cp = b;
    // decodeWhole returns null when no whole character starts at p; printText then returns and
    // step() takes the bytes one by one.
    const char* next = utf8::isPrintableAscii(b) ? p + 1 : utf8::decodeWhole(p, end, cp);
    if (!next) break;
    p = next;
    dispatchCodepoint(cp);
  }
  return p;
}

void Parser::clearSequence() {
  m_csi = CsiSequence{};
  m_param = 0;
  m_paramStarted = false;
  m_nextIsSub = false;
  m_string.clear();
  m_stringOverflow = false;
}

void Parser::decodeUtf8(uint8_t b) {
  if (m_needed == 0) {
    // 0xC0 and 0xC1 (only overlong forms), stray continuation bytes and 0xF5 to 0xFF fall to the
    // replacement character.
    if (b >= 0xC2 && b <= 0xDF) {
      m_codepoint = b & 0x1F;
      m_needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      m_codepoint = b & 0x0F;
      m_needed = 2;
      m_lower = b == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
      m_upper = b == 0xED ? 0x9F : 0xBF;  // no surrogates
      return;
    } else if (b >= 0xF0 && b <= 0xF4) {
      m_codepoint = b & 0x07;
      m_needed = 3;
      // A second byte of at least 0x90 after F0 rules out overlong forms; at most 0x8F after F4
      // keeps code points at or below U+10FFFF.
      m_lower = b == 0xF0 ? 0x90 : 0x80;
      m_upper = b == 0xF4 ? 0x8F : 0xBF;
      return;
    } else {
      dispatchCodepoint(kReplacement);
      return;
    }
    // Only the second byte of a sequence has a narrowed range; later bytes accept 0x80 to 0xBF.
    m_lower = 0x80;
    m_upper = 0xBF;
    return;
  }
  if (b < m_lower || b > m_upper) {
    // A truncated sequence: replace what came so far and read this byte afresh.
    m_needed = 0;
    dispatchCodepoint(kReplacement);
    // m_needed is already 0, so step() does not print a second replacement.
    step(b);
    return;
  }
  m_lower = 0x80;
  m_upper = 0xBF;
  // E2 82 AC builds 0x2, then 0x82, then 0x82 << 6 | 0x2C = 0x20AC.
  m_codepoint = (m_codepoint << 6) | (b & 0x3F);
  if (--m_needed == 0) dispatchCodepoint(m_codepoint);
}

void Parser::dispatchCodepoint(char32_t cp) {
  // U+0080-U+009F written in UTF-8 are characters that show nothing, not C1 controls: text
  // shown with cat must never start a sequence without ESC.
  if (cp >= 0x80 && cp < 0xA0) return;
  m_listener.print(cp);
}

void Parser::step(uint8_t b) {
  if (m_needed != 0 && (b < 0x80 || b >= 0xC0)) {
    // An ASCII byte or a new lead byte cuts a multi-byte character short.
    m_needed = 0;
    if (m_state == State::ground) m_listener.print(kReplacement);
  }
  // Anywhere: CAN and SUB abort, ESC starts a new sequence.
  if (b == kCan || b == kSub) {
    // In ground CAN and SUB are passed on as controls; inside a sequence they only end it, and an
    // unfinished OSC or DCS is dropped without dispatch.
    if (m_state == State::ground) m_listener.execute(b);
    m_state = State::ground;
    return;
  }
  if (b == kEsc) {
    // ESC ends an OSC or DCS string (the start of ESC \), so the string goes out before the new
    // sequence; the backslash that follows is then an ordinary escape final.
    if (m_state == State::oscString) finishOsc();
    if (m_state == State::dcsString) finishDcs();
    clearSequence();
    m_state = State::escape;
    return;
  }

  switch (m_state) {
    case State::ground:
      if (b < 0x20) {
        m_listener.execute(b);
      } else if (b < 0x7F) {
        char c = static_cast<char>(b);
        m_listener.printAscii(&c, 1);
      } else if (b >= 0x80) {
        decodeUtf8(b);
      }
      return;

    case State::escape:
      if (b < 0x20) {
        m_listener.execute(b);
      } else {
        escapeByte(b);
      }
      return;

    case State::escapeIntermediate:
      if (b < 0x20) {
        m_listener.execute(b);
      } else if (b < 0x30) {
        // only the first intermediate is kept
      } else if (b < 0x7F) {
        m_listener.escDispatch(m_csi.intermediate, static_cast<char>(b));
        m_state = State::ground;
      }
      return;

    case State::csiEntry:
    case State::csiParam:
      if (b < 0x20) {
        m_listener.execute(b);
      } else if (b >= '0' && b <= '9') {
        paramDigit(b);
        m_state = State::csiParam;
      } else if (b == ';' || b == ':') {
        paramSeparator(b == ':');
        m_state = State::csiParam;
      } else if (b >= 0x3C && b <= 0x3F) {
        // A prefix counts only straight after CSI: CSI ?25h keeps '?', while CSI 1?h is ignored up
        // to its final byte.
        if (m_state == State::csiEntry) {
          m_csi.prefix = static_cast<char>(b);
          m_state = State::csiParam;
        } else {
          m_state = State::csiIgnore;
        }
      } else if (b < 0x30) {
        m_csi.intermediate = static_cast<char>(b);
        m_state = State::csiIntermediate;
      } else if (b < 0x7F) {
        dispatchCsi(b);
      }
      return;

    case State::csiIntermediate:
      if (b < 0x20) {
        m_listener.execute(b);
      } else if (b < 0x30) {
        // a second intermediate: nothing this terminal knows uses two
        m_state = State::csiIgnore;
      } else if (b < 0x40) {
        // A parameter byte after an intermediate spoils the sequence, and it is ignored up to its
        // final byte.
        m_state = State::csiIgnore;
      } else if (b < 0x7F) {
        dispatchCsi(b);
      }
      return;

    case State::csiIgnore:
      if (b < 0x20) {
        m_listener.execute(b);
      } else if (b >= 0x40 && b < 0x7F) {
        // The final byte ends an ignored sequence without dispatch.
        m_state = State::ground;
      }
      return;

    case State::oscString:
      if (b == kBel) {
        finishOsc();
        m_state = State::ground;
      } else if (b >= 0x20) {
        appendString(b);
      }
      return;

    case State::dcsHeader:
      dcsHeaderByte(b);
      return;

    case State::dcsString:
      // A DCS body ends only at ESC, or at CAN or SUB, which drop it.
      if (b >= 0x20) appendString(b);
      return;

    case State::ignoredString:
      // SOS, PM and APC bodies are skipped until ESC, CAN or SUB.
      return;
  }
}

void Parser::escapeByte(uint8_t b) {
  if (b < 0x30) {
    m_csi.intermediate = static_cast<char>(b);
    m_state = State::escapeIntermediate;
    return;
  }
  switch (b) {
    case '[':
      m_state = State::csiEntry;
      return;
    case ']':
      m_state = State::oscString;
      return;
    case 'P':  // DCS
      m_state = State::dcsHeader;
      return;
    case 'X':  // SOS
    case '^':  // PM
    case '_':  // APC
      m_state = State::ignoredString;
      return;
    // DEL inside an escape is ignored and the state stays the same.
    case 0x7F:
      return;
    default:
      m_listener.escDispatch(0, static_cast<char>(b));
      m_state = State::ground;
      return;
  }
}

void Parser::paramDigit(uint8_t b) {
  m_param = m_param * 10 + (b - '0');
  // The cap keeps the uint16_t store in finishParams from wrapping: CSI 99999m gives 65535.
  if (m_param > 0xFFFF) m_param = 0xFFFF;
  m_paramStarted = true;
}

void Parser::paramSeparator(bool sub) {
  finishParams();
  m_nextIsSub = sub;
  m_paramStarted = true;  // "1;" has two parameters, the second one empty
}

void Parser::finishParams() {
  int i = m_csi.params.count;
  // Parameters past CsiParams::kMax are dropped, but parsing still runs to the final byte.
  if (i < CsiParams::kMax) {
    m_csi.params.values[i] = static_cast<uint16_t>(m_param);
    // Bit i marks parameter i as following a colon: "38:2:1" sets bits 1 and 2.
    if (m_nextIsSub) m_csi.params.subMask |= 1u << i;
    m_csi.params.count = i + 1;
  }
  m_param = 0;
  m_paramStarted = false;
  m_nextIsSub = false;
}

void Parser::dispatchCsi(uint8_t final) {
  // CSI m dispatches no parameters, while CSI 1;m gives two, the second 0, because the separator
  // left m_paramStarted set.
  if (m_paramStarted || m_param) finishParams();
  m_csi.final = static_cast<char>(final);
  m_listener.csiDispatch(m_csi);
  m_state = State::ground;
}

void Parser::appendString(uint8_t b) {
  // Past the limit the overflow flag makes finishOsc and finishDcs drop the whole string rather
  // than dispatch a cut one.
  if (m_string.size() < kMaxStringLength) {
    m_string.push_back(static_cast<char>(b));
  } else {
    m_stringOverflow = true;
  }
}

void Parser::dcsHeaderByte(uint8_t b) {
  if (b < 0x20) return;  // controls inside a DCS header are ignored
  if (b >= '0' && b <= '9') {
    paramDigit(b);
  } else if (b == ';' || b == ':') {
    paramSeparator(b == ':');
  } else if (b >= 0x3C && b <= 0x3F) {
    // A prefix is accepted only as the first byte of the header.
    if (m_csi.params.count == 0 && !m_paramStarted && !m_csi.prefix && !m_csi.intermediate) {
      m_csi.prefix = static_cast<char>(b);
    } else {
      m_state = State::ignoredString;
    }
  } else if (b < 0x30) {
    if (m_csi.intermediate) {
      m_state = State::ignoredString;  // nothing this terminal answers uses two
    } else {
      m_csi.intermediate = static_cast<char>(b);
    }
  } else if (b >= 0x40 && b < 0x7F) {
    if (m_paramStarted || m_param) finishParams();
    m_csi.final = static_cast<char>(b);
    m_state = State::dcsString;
  } else {
    // DEL and bytes from 0x80 up make the whole DCS ignored.
    m_state = State::ignoredString;
  }
}

void Parser::finishDcs() {
  if (!m_stringOverflow) m_listener.dcsDispatch(m_csi, m_string);
  m_string.clear();
  m_stringOverflow = false;
}

void Parser::finishOsc() {
  if (!m_stringOverflow) m_listener.oscDispatch(m_string);
  m_string.clear();
  m_stringOverflow = false;
}

}  // namespace pylon::vt
