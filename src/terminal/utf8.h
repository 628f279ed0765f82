// UTF-8 as the parser and the printing of text read it: printable ASCII, and whole, well-formed
// characters of two to four bytes (no overlong forms, surrogates or code points past U+10FFFF).
// Anything else is left to the parser's byte-at-a-time state machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pylon::vt::utf8 {

// ASCII runs at least this long go to printAscii on their own, even amid other text.
inline constexpr ptrdiff_t kBulkAscii = 16;

inline bool isPrintableAscii(uint8_t b) { return static_cast<uint8_t>(b - 0x20) < 0x5F; }

// The end of the run of printable ASCII that starts at p, 16 bytes at a time where possible.
inline const char* scanPrintable(const char* p, const char* end) {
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
inline bool isLeadByte(uint8_t b) { return b >= 0xC2 && b <= 0xF4; }

inline uint32_t le32(uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap32(v);
#else
  return v;
#endif
}

// Decodes one complete, valid 2-, 3- or 4-byte character at p into cp, byte by byte (near the
// end of the input); returns the byte after it, nullptr when it is not one.
inline const char* decodeNearEnd(const char* p, const char* end, char32_t& cp) {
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

// decodeWhole for a character whose first byte b0 (not ASCII) is already at hand, with four bytes
// readable at p: the lead byte chooses the length, and one test of the word checks the bytes.
// Returns the length, 0 when the bytes are not one character (or are a C1 control, which
// decodeWhole still takes: a caller that shows nothing for those asks it).
inline size_t decodeLead(uint8_t b0, const char* p, char32_t& cp) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  w = le32(w);  // the first byte in the low bits
  if (b0 < 0xE0) {  // 110xxxxx 10xxxxxx, U+00A0 and up
    cp = (w & 0x1F) << 6 | (w >> 8 & 0x3F);
    return (w & 0xC0E0) == 0x80C0 && cp >= 0xA0 ? 2 : 0;
  }
  if (b0 < 0xF0) {  // 1110xxxx 10xxxxxx 10xxxxxx, not overlong, no surrogate
    cp = (w & 0x0F) << 12 | (w >> 2 & 0xFC0) | (w >> 16 & 0x3F);
    return (w & 0xC0C0F0) == 0x8080E0 && cp >= 0x800 && cp - 0xD800 >= 0x800 ? 3 : 0;
  }
  // 11110xxx and three continuation bytes, U+10000 to U+10FFFF
  cp = (w & 0x07) << 18 | (w << 4 & 0x3F000) | (w >> 10 & 0xFC0) | (w >> 24 & 0x3F);
  return (w & 0xC0C0C0F8) == 0x808080F0 && cp - 0x10000 <= 0xFFFFF ? 4 : 0;
}

// True when the kBulkAscii bytes from p are all printable ASCII: a stretch that text printing
// leaves to printAscii.
inline bool longAsciiAhead(const char* p, const char* end) {
  // the last of them first: amid other text it is seldom ASCII, and one byte is quickly looked at
  return end - p >= kBulkAscii && isPrintableAscii(static_cast<uint8_t>(p[kBulkAscii - 1])) &&
         scanPrintable(p, p + kBulkAscii) == p + kBulkAscii;
}

}  // namespace pylon::vt::utf8
