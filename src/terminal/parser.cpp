#include "terminal/parser.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pylon::vt {

namespace {
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;
constexpr uint8_t kBel = 0x07;
constexpr char32_t kReplacement = 0xFFFD;
// ASCII runs at least this long go to printAscii on their own, even amid other text.
constexpr ptrdiff_t kBulkAscii = 16;

bool isPrintableAscii(uint8_t b) { return static_cast<uint8_t>(b - 0x20) < 0x5F; }

// The end of the run of printable ASCII that starts at p, 16 bytes at a time where possible.
const char* scanPrintable(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(0x1F);
  const __m128i high = _mm_set1_epi8(0x7F);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // signed compares: bytes >= 0x80 are negative, so they fail "greater than 0x1F"
    __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, low), _mm_cmplt_epi8(v, high));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ok));
    if (mask != 0xFFFF) return p + __builtin_ctz(~mask);
    p += 16;
  }
#endif
  while (p < end && isPrintableAscii(static_cast<uint8_t>(*p))) ++p;
  return p;
}
bool isLeadByte(uint8_t b) { return b >= 0xC2 && b <= 0xF4; }

inline uint32_t le32(uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap32(v);
#else
  return v;
#endif
}

// Decodes one complete, valid 2-, 3- or 4-byte character at p into cp, byte by byte (near the
// end of the input); returns the byte after it, nullptr when it is not one.
const char* decodeNearEnd(const char* p, const char* end, char32_t& cp) {
  const auto b0 = static_cast<uint8_t>(p[0]);
  if (!isLeadByte(b0)) return nullptr;
  if (b0 < 0xE0) {  // two bytes (C2-DF)
    if (end - p < 2) return nullptr;
    const auto b1 = static_cast<uint8_t>(p[1]);
    if ((b1 & 0xC0) != 0x80) return nullptr;
    cp = static_cast<char32_t>((b0 & 0x1F) << 6 | (b1 & 0x3F));
    return p + 2;
  }
  if (b0 < 0xF0) {  // three bytes (E0-EF)
    if (end - p < 3) return nullptr;
    const auto b1 = static_cast<uint8_t>(p[1]);
    const auto b2 = static_cast<uint8_t>(p[2]);
    if ((b2 & 0xC0) != 0x80 || b1 < (b0 == 0xE0 ? 0xA0 : 0x80) || b1 > (b0 == 0xED ? 0x9F : 0xBF)) return nullptr;
    cp = static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
    return p + 3;
  }
  if (end - p < 4) return nullptr;  // four bytes (F0-F4)
  const auto b1 = static_cast<uint8_t>(p[1]);
  const auto b2 = static_cast<uint8_t>(p[2]);
  const auto b3 = static_cast<uint8_t>(p[3]);
  if ((b2 & 0xC0) != 0x80 || (b3 & 0xC0) != 0x80 || b1 < (b0 == 0xF0 ? 0x90 : 0x80) || b1 > (b0 == 0xF4 ? 0x8F : 0xBF))
    return nullptr;
  cp = static_cast<char32_t>((b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F));
  return p + 4;
}

// The same as decodeNearEnd with four bytes at hand: the bit patterns of lead and continuation
// bytes are checked in one word, and overlong forms, surrogates and code points past U+10FFFF
// on the decoded value.
inline const char* decodeWhole(const char* p, const char* end, char32_t& cp) {
  if (end - p < 4) return decodeNearEnd(p, end, cp);
  uint32_t w;
  std::memcpy(&w, p, 4);
  w = le32(w);  // the first byte in the low bits
  if ((w & 0xC0E0) == 0x80C0) {  // 110xxxxx 10xxxxxx
    cp = (w & 0x1F) << 6 | (w >> 8 & 0x3F);
    return cp >= 0x80 ? p + 2 : nullptr;
  }
  if ((w & 0xC0C0F0) == 0x8080E0) {  // 1110xxxx 10xxxxxx 10xxxxxx
    cp = (w & 0x0F) << 12 | (w >> 2 & 0xFC0) | (w >> 16 & 0x3F);
    return cp >= 0x800 && cp - 0xD800 >= 0x800 ? p + 3 : nullptr;
  }
  if ((w & 0xC0C0C0F8) == 0x808080F0) {  // 11110xxx and three continuation bytes
    cp = (w & 0x07) << 18 | (w << 4 & 0x3F000) | (w >> 10 & 0xFC0) | (w >> 24 & 0x3F);
    return cp >= 0x10000 && cp <= 0x10FFFF ? p + 4 : nullptr;
  }
  return nullptr;
}

}  // namespace

void Parser::reset() {
  m_state = State::ground;
  m_needed = 0;
  clearSequence();
}

void Parser::feed(std::string_view bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    if (m_state == State::ground && m_needed == 0) {
      const char* run = scanPrintable(p, end);
      // ASCII before anything but a multi-byte character, and long stretches of it, in bulk.
      if (run != p && (run - p >= kBulkAscii || run == end || !isLeadByte(static_cast<uint8_t>(*run)))) {
        m_listener.printAscii(p, static_cast<size_t>(run - p));
        p = run;
        continue;
      }
      if (run != p || isLeadByte(static_cast<uint8_t>(*p))) {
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
        m_state = State::csiParam;
        ++p;
      }
      if (p == end) break;
    }
    step(static_cast<uint8_t>(*p++));
  }
}

const char* Parser::printText(const char* p, const char* end) {
  // Runs of up to kRun code points go out at a time; the buffer has room for one more short
  // ASCII stretch after that.
  constexpr size_t kRun = 128;
  char32_t text[kRun + kBulkAscii];
  size_t n = 0;
  while (p < end) {
    if (n >= kRun) {
      m_listener.printText(text, n);
      n = 0;
    }
    const auto b = static_cast<uint8_t>(*p);
    if (isPrintableAscii(b)) {
      // A short stretch joins the run; from kBulkAscii on it is left for printAscii.
      const ptrdiff_t room = end - p < kBulkAscii ? end - p : kBulkAscii;
      ptrdiff_t k = 0;
      do {
        text[n + static_cast<size_t>(k)] = static_cast<uint8_t>(p[k]);
        ++k;
      } while (k < room && isPrintableAscii(static_cast<uint8_t>(p[k])));
      if (k == kBulkAscii) break;
      n += static_cast<size_t>(k);
      p += k;
      continue;
    }
    char32_t cp;
    const char* next = decodeWhole(p, end, cp);
    if (!next) break;
    p = next;
    if (cp < 0xA0) continue;  // U+0080-U+009F show nothing (see dispatchCodepoint)
    text[n++] = cp;
  }
  if (n > 0) m_listener.printText(text, n);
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
      m_lower = b == 0xF0 ? 0x90 : 0x80;
      m_upper = b == 0xF4 ? 0x8F : 0xBF;
      return;
    } else {
      dispatchCodepoint(kReplacement);
      return;
    }
    m_lower = 0x80;
    m_upper = 0xBF;
    return;
  }
  if (b < m_lower || b > m_upper) {
    // A truncated sequence: replace what came so far and read this byte afresh.
    m_needed = 0;
    dispatchCodepoint(kReplacement);
    step(b);
    return;
  }
  m_lower = 0x80;
  m_upper = 0xBF;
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
    if (m_state == State::ground) m_listener.execute(b);
    m_state = State::ground;
    return;
  }
  if (b == kEsc) {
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
        m_state = State::csiIgnore;
      } else if (b < 0x7F) {
        dispatchCsi(b);
      }
      return;

    case State::csiIgnore:
      if (b < 0x20) {
        m_listener.execute(b);
      } else if (b >= 0x40 && b < 0x7F) {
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
      if (b >= 0x20) appendString(b);
      return;

    case State::ignoredString:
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
  if (i < CsiParams::kMax) {
    m_csi.params.values[i] = static_cast<uint16_t>(m_param);
    if (m_nextIsSub) m_csi.params.subMask |= 1u << i;
    m_csi.params.count = i + 1;
  }
  m_param = 0;
  m_paramStarted = false;
  m_nextIsSub = false;
}

void Parser::dispatchCsi(uint8_t final) {
  if (m_paramStarted || m_param) finishParams();
  m_csi.final = static_cast<char>(final);
  m_listener.csiDispatch(m_csi);
  m_state = State::ground;
}

void Parser::appendString(uint8_t b) {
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
