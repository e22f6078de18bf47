// Line wrapping: widths, kinsoku, carried colour and link, the ten-line
// cut, the output bound, and a property over random texts.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "data/messages/message_text.h"
#include "foundation/sjis_string.h"
#include "foundation/text/katakana.h"
#include "platform/sj.h"

namespace {

// The returned line count, and the output up to its first zero byte.
struct Wrapped {
  int lines;
  std::string text;
};

// The buffer is filled with 'Z' first, so the text ends where the wrapper put its terminator and
// not at a zero that was already there.
Wrapped Wrap(const std::string& in, size_t capacity = 8192) {
  std::vector<char> out(capacity, 'Z');
  const int lines = WrapMessageText(std::span<char>(out.data(), out.size()), in.c_str());
  return {lines, std::string(out.data())};
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Twelve bytes that take up no columns. TagLength recognises this exact opening tag and no other,
// so random texts must use it too.
const std::string kLink = std::string("\x1C[\x1CI") + "12345678";

TEST(WrapMessageText, WidthsBreaksAndCarriedState) {
  const std::string a50 = std::string(50, 'a');
  // A line holds 50 columns. After 48 letters 「 would just fit, but it may not end a line and
  // moves down; 。 after 50 letters hangs over at columns 51 and 52. The two odd escapes count as 6
  // and 3 plain columns, so 41 letters still fit beside them and 42 do not.
  struct Case {
    const char* name;
    std::string in;
    int lines;
    std::string out;
  } cases[] = {
      {"60 letters", std::string(60, 'a'), 2, a50 + "\n" + std::string(10, 'a')},
      {"25 double-byte", Repeat("漢"_sj, 25), 1, Repeat("漢"_sj, 25)},
      {"26 double-byte", Repeat("漢"_sj, 26), 2, Repeat("漢"_sj, 25) + "\n" + "漢"_sj},
      {"opening bracket moves down", std::string(48, 'a') + "「"_sj + "b", 2,
       std::string(48, 'a') + "\n" + "「"_sj + "b"},
      {"full stop at column 51 stays", a50 + "。"_sj + "b", 2, a50 + "。"_sj + "\nb"},
      {"colour repeated", "\x1B[2x" + std::string(60, 'a'), 2, "\x1B[2x" + a50 + "\n\x1B[2x" + std::string(10, 'a')},
      {"colour 0 clears", "\x1B[2xab\x1B[0x" + std::string(60, 'a'), 2,
       "\x1B[2xab\x1B[0x" + std::string(48, 'a') + "\n" + std::string(12, 'a')},
      {"link closed and reopened", kLink + std::string(60, 'a'), 2,
       kLink + a50 + "\x1C]\n" + kLink + std::string(10, 'a')},
      {"600 letters", std::string(600, 'a'), 10, Repeat(a50 + "\n", 9) + a50},
      {"line feed on line 10 ends it", Repeat("a\n", 11), 10, Repeat("a\n", 9) + "a"},
      {"voiced pair is one column", Repeat("\xB6\xDE", 50), 1, Repeat("\xB6\xDE", 50)},
      {"narrow katakana", "\x1B[h" + Repeat("ア"_sj, 50), 1, "\x1B[h" + Repeat("ア"_sj, 50)},
      {"wide katakana", Repeat("ア"_sj, 26), 2, Repeat("ア"_sj, 25) + "\n" + "ア"_sj},
      {"odd escapes are bytes", "\x1B[123x\x1B[g" + std::string(41, 'a'), 1, "\x1B[123x\x1B[g" + std::string(41, 'a')},
      {"odd escapes are bytes 2", "\x1B[123x\x1B[g" + std::string(42, 'a'), 2,
       "\x1B[123x\x1B[g" + std::string(41, 'a') + "\na"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Wrapped w = Wrap(c.in);
    EXPECT_EQ(c.lines, w.lines);
    EXPECT_EQ(c.out, w.text);
  }
  // No room for output gives 0 lines. Null and empty input give 0 as well, and after them the
  // buffer must hold an empty string.
  EXPECT_EQ(0, WrapMessageText(std::span<char>(), "abc"));
  char out[8] = "xxxxxxx";
  EXPECT_EQ(0, WrapMessageText(out, nullptr));
  EXPECT_EQ(0, WrapMessageText(out, ""));
  EXPECT_EQ('\0', out[0]);
}

TEST(WrapMessageText, KinsokuListsAsCodes) {
  for (const char* c : {".", ",", "]", ")", ">", "}", "．"_sj, "，"_sj, "、"_sj, "。"_sj, "」"_sj, "』"_sj, "）"_sj,
                        "・"_sj, "＞"_sj, "≫"_sj, "】"_sj, "］"_sj, "》"_sj}) {
    EXPECT_TRUE(IsLineStartForbidden(c)) << c;
  }
  for (const char* c : {"[", "(", "<", "{", "「"_sj, "『"_sj, "（"_sj, "＜"_sj, "≪"_sj, "【"_sj, "［"_sj, "《"_sj}) {
    const auto* p = reinterpret_cast<const unsigned char*>(c);
    // The lead byte goes in the high half: 「 is 81 75 and becomes 0x8175. For a single-byte
    // character p[1] is the terminator, and the byte itself is the code.
    const uint16_t code = p[1] ? static_cast<uint16_t>(p[0] << 8 | p[1]) : p[0];
    EXPECT_TRUE(IsLineEndForbidden(code)) << c;
  }
  EXPECT_FALSE(IsLineStartForbidden("a"));
  EXPECT_FALSE(IsLineStartForbidden("「"_sj));
  EXPECT_FALSE(IsLineEndForbidden('a'));
}

TEST(WrapMessageText, StopsInsideTheBufferWithTheLinkClosed) {
  std::string text = kLink;  // built in steps: clang 14 crashes folding the one-line form
  text += Repeat("漢"_sj, (2046 - 12) / 2);
  // The wrapper is told of 1024 bytes; the 16 behind them keep 0x7E unless something writes past
  // the end of the span.
  std::vector<char> buffer(1024 + 16, '\x7E');
  const int lines = WrapMessageText(std::span<char>(buffer.data(), 1024), text.c_str());
  EXPECT_GE(lines, 1);
  for (size_t i = 1024; i < buffer.size(); ++i) ASSERT_EQ('\x7E', buffer[i]) << i;
  const std::string out(buffer.data());
  ASSERT_LT(out.size(), 1024u);
  ASSERT_GE(out.size(), 2u);
  // The input opens a link and does not close it, so this closing tag has to come from the
  // wrapper.
  EXPECT_EQ("\x1C]", out.substr(out.size() - 2));
  const std::string body = out.substr(0, out.size() - 2);
  // Finds the last character by scanning from the start of the body, because a Shift-JIS trail
  // byte cannot be told from a single-byte character on its own. Half a 漢 at the end would fail
  // the comparison.
  const char* start = FindSjisCharStart(body.data(), body.data() + body.size());
  EXPECT_EQ("漢"_sj, std::string(start));  // whole characters only
}

// Random texts of letters, double-byte characters, kinsoku characters,
// voiced pairs, colour escapes, links and line feeds (no escape directly
// after a line feed).
std::string RandomText(std::mt19937& rng) {
  // Plain pointers: clang 14 crashes while folding a vector of strings
  // made from these literals.
  static const char* const pieces[] = {
      "a", "b", " ", "漢"_sj, "あ"_sj, "。"_sj, "、"_sj, "「"_sj, "」"_sj, "(", ")", "\xB6\xDE", "\xCA\xDF",
  };
  std::string out;
  const int n = static_cast<int>(rng() % 700);
  // Starts as if after a line feed, so a text does not begin with a tag either. The property test
  // drops tags that follow a line feed as repeats made by the wrapper; one from the input would be
  // dropped too and the prefix check would fail.
  bool after_lf = true;
  bool link = false;
  for (int i = 0; i < n; ++i) {
    const unsigned r = rng() % 100;
    // Out of 100, 3 draws give a colour, 2 a link tag and 3 a line feed. Right after a line feed
    // the tag draws fall through, so 8 give another line feed.
    if (r < 3 && !after_lf) {
      out += "\x1B[" + std::to_string(rng() % 12) + "x";
    } else if (r < 5 && !after_lf) {
      out += link ? std::string("\x1C]") : kLink;
      link = !link;
    } else if (r < 8) {
      out += "\n";
      after_lf = true;
      continue;
    } else {
      out += pieces[rng() % std::size(pieces)];
    }
    after_lf = false;
  }
  return out;
}

// Columns taken by the character at p, with its byte length in len. A double-byte character is 2
// bytes and 2 columns, a half-width voiced pair 2 bytes but 1 column.
int Width(const unsigned char* p, int* len) {
  if (IsSjisLeadByte(p[0]) && p[1]) {
    *len = 2;
    return 2;
  }
  if (p[1] && IsHalfWidthVoicedPair(static_cast<char>(p[0]), static_cast<char>(p[1]))) {
    *len = 2;
    return 1;
  }
  *len = 1;
  return 1;
}

// Escape or link tag at p: its length, else 0.
int TagLength(const std::string& s, size_t i) {
  if (s.compare(i, 2, "\x1B[") == 0) {
    // Takes at most two digits, enough for the colours 0 to 11 of RandomText: \x1B[11x is 5 bytes
    // long, while \x1B[123x is no tag and gives 0.
    size_t k = i + 2;
    while (k < s.size() && k < i + 4 && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
    if (k < s.size() && s[k] == 'x') return static_cast<int>(k - i + 1);
  }
  if (s.compare(i, 2, "\x1C]") == 0) return 2;
  if (s.compare(i, kLink.size(), kLink) == 0) return static_cast<int>(kLink.size());
  return 0;
}

TEST(WrapMessageText, PropertyOverRandomTexts) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    const std::string in = RandomText(rng);
    const Wrapped w = Wrap(in);
    // At most ten lines.
    int lfs = 0;
    for (char c : w.text) lfs += c == '\n';
    ASSERT_LE(lfs + 1, 10);
    ASSERT_LE(w.lines, 10);
    // Break texts removed, the output is a prefix of the input without its
    // line feeds.
    std::string stripped;
    for (size_t i = 0; i < w.text.size();) {
      if (w.text[i] == '\n') {
        size_t after = i + 1;
        // Looks past a repeated colour to see whether the link is opened again after the break. If
        // it is, the closing tag before the line feed was part of the break and is taken off;
        // otherwise it stays as input text.
        if (w.text.compare(after, 2, "\x1B[") == 0) after += static_cast<size_t>(TagLength(w.text, after));
        if (stripped.size() >= 2 && stripped.compare(stripped.size() - 2, 2, "\x1C]") == 0 &&
            w.text.compare(after, 4, "\x1C[\x1CI") == 0) {
          stripped.resize(stripped.size() - 2);
        }
        ++i;
        // Skips the colour and link repeated at the start of the line. A closing tag stops the
        // loop, since it counts as input text.
        while (i < w.text.size() && TagLength(w.text, i) > 0 && w.text.compare(i, 2, "\x1C]") != 0) {
          i += static_cast<size_t>(TagLength(w.text, i));
        }
        continue;
      }
      stripped.push_back(w.text[i++]);
    }
    std::string flat;
    for (char c : in) {
      if (c != '\n') flat.push_back(c);
    }
    // A cut at line 10 may close a link the input keeps open.
    std::string expect_prefix = stripped;
    // Tried when the plain comparison fails, so a closing tag that matches the input is still
    // compared.
    if (flat.compare(0, expect_prefix.size(), expect_prefix) != 0 && expect_prefix.size() >= 2 &&
        expect_prefix.compare(expect_prefix.size() - 2, 2, "\x1C]") == 0) {
      expect_prefix.resize(expect_prefix.size() - 2);
    }
    ASSERT_EQ(0, flat.compare(0, expect_prefix.size(), expect_prefix)) << "round " << round << "\n"
                                                                       << expect_prefix << "\n---\n"
                                                                       << flat;
    // No line wider than 50 columns but through a character that must not
    // begin a line.
    int column = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(w.text.c_str());
    for (size_t i = 0; i < w.text.size();) {
      if (w.text[i] == '\n') {
        column = 0;
        ++i;
        continue;
      }
      if (const int t = TagLength(w.text, i)) {
        i += static_cast<size_t>(t);
        continue;
      }
      int len = 1;
      column += Width(p + i, &len);
      // Checked for each character past column 50, so several closing marks in a row may hang
      // over, but a letter behind them may not.
      if (column > 50) {
        ASSERT_TRUE(IsLineStartForbidden(w.text.c_str() + i)) << "round " << round;
      }
      i += static_cast<size_t>(len);
    }
  }
}

}  // namespace
