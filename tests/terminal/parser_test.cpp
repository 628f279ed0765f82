// The parser alone: bytes in, a trace of listener calls out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/parser.h"

namespace pylon::vt {
namespace {

class Recorder : public ParserListener {
 public:
  std::vector<std::string> trace;
  std::string text;  // consecutive prints are gathered into one "print:" entry

  void print(char32_t cp) override {
    std::string s;
    if (cp == 0xFFFD) {
      s = "<?>";
    } else if (cp < 0x80) {
      s = std::string(1, static_cast<char>(cp));
    } else {
      s = "<U+" + hex(cp) + ">";
    }
    text += s;
  }
  void printAscii(const char* t, size_t n) override { text.append(t, n); }
  void execute(uint8_t c) override { push("exec:" + std::to_string(c)); }
  void escDispatch(char inter, char final) override {
    push(std::string("esc:") + (inter ? std::string(1, inter) : "") + final);
  }
  void csiDispatch(const CsiSequence& s) override { push("csi:" + header(s)); }
  void oscDispatch(std::string_view body) override { push("osc:" + std::string(body)); }
  void dcsDispatch(const CsiSequence& s, std::string_view data) override {
    push("dcs:" + header(s) + "|" + std::string(data));
  }

  std::vector<std::string> done() {
    flush();
    return trace;
  }

 private:
  static std::string header(const CsiSequence& s) {
    std::string e;
    if (s.prefix) e += s.prefix;
    for (int i = 0; i < s.params.count; ++i) {
      if (i) e += s.params.isSub(i) ? ":" : ";";
      e += std::to_string(s.params.values[i]);
    }
    if (s.intermediate) e += s.intermediate;
    e += s.final;
    return e;
  }
  static std::string hex(char32_t cp) {
    char buf[16];
    snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(cp));
    return buf;
  }
  void flush() {
    if (!text.empty()) trace.push_back("print:" + text);
    text.clear();
  }
  void push(std::string e) {
    flush();
    trace.push_back(std::move(e));
  }
};

using Trace = std::vector<std::string>;

Trace parse(std::initializer_list<std::string_view> chunks) {
  Recorder r;
  Parser p(r);
  for (auto c : chunks) p.feed(c);
  return r.done();
}

// The same with every byte fed on its own.
Trace parseByteByByte(std::string_view input) {
  Recorder r;
  Parser p(r);
  for (char c : input) p.feed(std::string_view(&c, 1));
  return r.done();
}

struct Case {
  const char* name;
  std::string input;
  Trace expected;
};

TEST(ParserTest, SequencesTable) {
  const std::vector<Case> cases = {
      {"plain text", "hello", {"print:hello"}},
      {"C0 controls", "a\r\nb\x07", {"print:a", "exec:13", "exec:10", "print:b", "exec:7"}},
      {"CSI with parameters", "\x1b[1;22H", {"csi:1;22H"}},
      {"CSI empty parameters", "\x1b[;5H", {"csi:0;5H"}},
      {"CSI trailing separator", "\x1b[3;m", {"csi:3;0m"}},
      {"private marker", "\x1b[?1049h", {"csi:?1049h"}},
      {"intermediate", "\x1b[2 q", {"csi:2 q"}},
      {"colon sub-parameters", "\x1b[38:2::10:20:30m", {"csi:38:2:0:10:20:30m"}},
      {"underline style", "\x1b[4:3m", {"csi:4:3m"}},
      {"parameter saturates", "\x1b[99999999A", {"csi:65535A"}},
      {"control inside CSI runs", "\x1b[1\n2H", {"exec:10", "csi:12H"}},
      {"CAN aborts a sequence", "\x1b[12\x18x", {"print:x"}},
      {"private marker after digits is ignored", "\x1b[1?2hX", {"print:X"}},
      {"ESC dispatch", "\x1b" "7\x1b(0\x1b#8", {"esc:7", "esc:(0", "esc:#8"}},
      {"OSC ended by BEL", "\x1b]0;title\x07x", {"osc:0;title", "print:x"}},
      {"OSC ended by ST", "\x1b]2;t\x1b\\x", {"osc:2;t", "esc:\\", "print:x"}},
      {"OSC keeps UTF-8 bytes", "\x1b]2;\xc3\x9c\x07", {"osc:2;\xc3\x9c"}},
      {"DCS with its data", "\x1bPq#0;2;0;0;0#0!7~\x1b\\ok", {"dcs:q|#0;2;0;0;0#0!7~", "esc:\\", "print:ok"}},
      {"DCS header", "\x1bP1;2$q m\x1b\\", {"dcs:1;2$q| m", "esc:\\"}},
      {"DCS with a control in its header", "\x1bP$\nq\x1b\\", {"dcs:$q|", "esc:\\"}},
      {"DCS aborted by CAN", "\x1bP$qm\x18x", {"print:x"}},
      {"DCS with two intermediates is dropped", "\x1bP$+qm\x1b\\", {"esc:\\"}},
      {"APC and PM consumed", "\x1b_hidden\x1b\\\x1b^pm\x1b\\z", {"esc:\\", "esc:\\", "print:z"}},
      // A C1 control written as a UTF-8 character is text that shows nothing: a file shown with
      // cat must not be able to start a sequence without ESC.
      {"C1 controls as UTF-8 are not controls", "a\xc2\x90" "b\xc2\x9b" "5A\xc2\x9d" "0;t\x07",
       {"print:ab5A0;t", "exec:7"}},
      {"UTF-8 characters", "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", {"print:<U+00E9><U+4E2D><U+1F600>"}},
      {"invalid lead byte", "a\xff" "b", {"print:a<?>b"}},
      {"truncated sequence", "\xe4\xb8x", {"print:<?>x"}},
      {"overlong form", "\xc0\xaf", {"print:<?><?>"}},
      {"surrogate", "\xed\xa0\x80", {"print:<?><?><?>"}},
      {"ESC cuts a character", "\xe4\x1b[m", {"print:<?>", "csi:m"}},
      {"DEL is ignored", "a\x7f" "b", {"print:ab"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse({c.input}), c.expected) << c.name;
  }
}

TEST(ParserTest, EverythingSplitAtEveryByteParsesAlike) {
  const std::string input =
      "ab\x1b[38;5;196mc\xe4\xb8\xad\x1b]0;t\xc3\xa9\x07\x1b[?25l\xf0\x9f\x98\x80\x1bP1$r\x1b\\\r\n";
  const Trace whole = parse({input});
  for (size_t cut = 1; cut < input.size(); ++cut) {
    EXPECT_EQ(parse({input.substr(0, cut), input.substr(cut)}), whole) << "cut at " << cut;
  }
}

// Text mixing short ASCII stretches with multi-byte characters is decoded in runs of a fixed
// size: every character must come out once and in order, wherever a run ends.
TEST(ParserTest, LongMixedTextKeepsEveryCharacter) {
  for (int ascii = 1; ascii <= 20; ++ascii) {
    std::string input, expected;
    for (int i = 0; i < 40; ++i) {
      input += std::string(static_cast<size_t>(ascii), 'x') + "\xc3\xa9\xe4\xb8\xad";
      expected += std::string(static_cast<size_t>(ascii), 'x') + "<U+00E9><U+4E2D>";
    }
    EXPECT_EQ(parse({input + "\r"}), (Trace{"print:" + expected, "exec:13"})) << ascii << " ASCII at a time";
  }
}

// Whole characters amid text are decoded several bytes at once, a byte fed on its own one byte
// at a time: both must agree on every lead byte with continuation bytes at the edges of the
// ranges that decide between a character and a replacement (overlong forms, surrogates, past
// U+10FFFF).
TEST(ParserTest, CharactersDecodeAlikeWholeAndByteByByte) {
  const uint8_t edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xE4};
  auto check = [&](const std::string& sequence) {
    const std::string input = "a" + sequence + "bcd";
    ASSERT_EQ(parse({input}), parseByteByByte(input)) << testing::PrintToString(input);
  };
  for (int lead = 0xC0; lead <= 0xF7; ++lead) {
    for (uint8_t b1 : edges) {
      for (uint8_t b2 : edges) {
        check({static_cast<char>(lead), static_cast<char>(b1), static_cast<char>(b2)});
        for (uint8_t b3 : {uint8_t{0x80}, uint8_t{0xBF}, uint8_t{0x41}}) {
          check({static_cast<char>(lead), static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3)});
        }
      }
    }
  }
}

TEST(ParserTest, OverlongOscIsDroppedWhole) {
  std::string big = "\x1b]2;" + std::string(Parser::kMaxStringLength + 10, 'x') + "\x07ok";
  EXPECT_EQ(parse({big}), (Trace{"print:ok"}));
  std::string fits = "\x1b]2;" + std::string(100, 'y') + "\x07";
  EXPECT_EQ(parse({fits}).size(), 1u);
}

TEST(ParserTest, OverlongDcsIsDroppedWhole) {
  std::string big = "\x1bP$q" + std::string(Parser::kMaxStringLength + 10, 'm') + "\x1b\\ok";
  EXPECT_EQ(parse({big}), (Trace{"esc:\\", "print:ok"}));
}

TEST(ParserTest, ManyParametersAreCapped) {
  std::string s = "\x1b[";
  for (int i = 0; i < 100; ++i) s += "1;";
  s += "m";
  Recorder r;
  Parser p(r);
  p.feed(s);
  ASSERT_EQ(r.done().size(), 1u);
}

}  // namespace
}  // namespace pylon::vt
