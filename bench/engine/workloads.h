// The byte streams the engine benchmarks write: the same bytes go to pylon's engine and, for a
// side-by-side figure, to libvterm. Each is generated deterministically, 64 KiB per write.
#pragma once

#include <cstdint>
#include <string>

namespace pylon::bench {

inline constexpr size_t kChunk = 64 * 1024;
inline constexpr int kCols = 120;
inline constexpr int kRows = 40;
inline constexpr size_t kScrollback = 10000;

class Lcg {
 public:
  explicit Lcg(uint32_t seed) : m_state(seed) {}
  uint32_t next() {
    m_state = m_state * 1664525u + 1013904223u;
    return m_state >> 8;
  }
  uint32_t below(uint32_t n) { return next() % n; }

 private:
  uint32_t m_state;
};

// Lines of printable ASCII of 20-110 characters, like compiler or log output.
inline std::string plainText() {
  Lcg rng(1);
  std::string s;
  while (s.size() < kChunk) {
    int len = 20 + static_cast<int>(rng.below(90));
    for (int i = 0; i < len; ++i) {
      uint32_t r = rng.below(100);
      s.push_back(r < 15 ? ' ' : static_cast<char>('!' + rng.below(94)));
    }
    s += "\r\n";
  }
  s.resize(kChunk);
  return s;
}

// Short words each in its own colour: 256-colour, 24-bit and bold changes every few characters,
// like a coloured diff or a syntax-highlighted listing.
inline std::string sgrDense() {
  Lcg rng(2);
  std::string s;
  int col = 0;
  while (s.size() < kChunk) {
    switch (rng.below(4)) {
      case 0: s += "\x1b[38;5;" + std::to_string(rng.below(256)) + "m"; break;
      case 1:
        s += "\x1b[38;2;" + std::to_string(rng.below(256)) + ";" + std::to_string(rng.below(256)) + ";" +
             std::to_string(rng.below(256)) + "m";
        break;
      case 2: s += "\x1b[1;3" + std::to_string(rng.below(8)) + "m"; break;
      default: s += "\x1b[0m"; break;
    }
    int len = 2 + static_cast<int>(rng.below(6));
    for (int i = 0; i < len; ++i) s.push_back(static_cast<char>('a' + rng.below(26)));
    s.push_back(' ');
    col += len + 1;
    if (col > 90) {
      s += "\x1b[0m\r\n";
      col = 0;
    }
  }
  s.resize(kChunk);
  return s;
}

// Mixed scripts: CJK (two cells), accented Latin with combining marks, Cyrillic and emoji.
inline std::string utf8Mixed() {
  static const char* const kPieces[] = {
      "\xe4\xb8\xad\xe6\x96\x87",          // 中文
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",  // 日本語
      "e\xcc\x81",                         // e + combining acute
      "a\xcc\x88\xcc\xa3",                 // a + two marks
      "\xd0\x9f\xd1\x80\xd0\xb8",          // При
      "\xf0\x9f\x98\x80",                  // 😀
      "\xea\xb0\x80\xeb\x82\x98",          // 가나
      "word",
      " ",
  };
  Lcg rng(3);
  std::string s;
  int cells = 0;
  while (s.size() < kChunk) {
    const char* p = kPieces[rng.below(9)];
    s += p;
    cells += 3;
    if (cells > 100) {
      s += "\r\n";
      cells = 0;
    }
  }
  // cut on a character boundary
  size_t n = kChunk;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

// Lines of exactly 100 columns with a little colour, like compiler or test output: a coloured
// tag near the start and a bold word later on.
inline std::string lightlyColouredLines(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) {
    const std::string tag = std::to_string(i % 7 == 0 ? 31 : 32);
    std::string text = std::to_string(i) + " ";
    while (text.size() < 93) text.push_back(static_cast<char>('a' + (text.size() + static_cast<size_t>(i)) % 26));
    s += "\x1b[" + tag + "m[ ok ]\x1b[0m " + text.substr(0, 60) + "\x1b[1m" + text.substr(60, 10) + "\x1b[0m" +
         text.substr(70) + "\r\n";
  }
  return s;
}

// Lines of exactly 100 columns.
inline std::string hundredColumnLines(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) {
    std::string line = std::to_string(i) + " ";
    while (line.size() < 100) line.push_back(static_cast<char>('a' + (line.size() + static_cast<size_t>(i)) % 26));
    s += line + "\r\n";
  }
  return s;
}

}  // namespace pylon::bench
