// The byte-code interpreter: output rules, kana, control flow, arithmetic,
// limits and the error texts.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <climits>

#include "platform/cp932.h"
#include "platform/sj.h"
#include "tests/data/messages/message_test_support.h"

namespace orvex::test {
namespace {

// Message sources are UTF-8 text.
inline const char* Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Each value is narrowed to one char and keeps its bit pattern, so 0x82 becomes the byte 82
// whether or not char is signed.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// Raw messages carry their end code themselves, so StepLimitNestingAndOutputLimit appends this to
// its bodies, while BytesPastTheEndEndTheText leaves it off.
const std::string kEnd("\x05\x05\x05", 3);

// Each test writes message files, creates the manager over them, then compares the text of a
// message id with exact CP932 bytes. A raw file at index 1 is reached through ids 5000 and up, so
// its second message is 5001.
class InterpreterTest : public MessageTest {
 protected:
  // One file per call: the messages of `source` (ids of file 0..29).
  void Load(const std::string& source, const std::map<int, std::string>& raw_files = {}) {
    WriteSource(source);
    for (const auto& [index, unpacked] : raw_files) {
      WriteMessageFile(msgc::MessageFileName(index), PackMessageFile(unpacked, true));
    }
    // A fatal assertion returns from Load alone; the calling test still goes on to its own checks.
    ASSERT_NE(nullptr, Create());
  }
  static std::function<void(MessageRequest*)> Nums(std::initializer_list<int32_t> values) {
    std::vector<int32_t> v(values);
    return [v](MessageRequest* r) {
      for (size_t i = 0; i < v.size(); ++i) SetMessageNumberArgAt(r, static_cast<int>(i), v[i]);
    };
  }
};

// Entry k of `numbers` goes into num slot k before the run; `expected` holds the output bytes,
// escapes included.
struct TextCase {
  const char* source;  // the body of message 1
  std::vector<int32_t> numbers;
  std::string expected;
};

TEST_F(InterpreterTest, OutputTable) {
  // Operators apply left to right without precedence: 1 + 2 * 3 gives 9. Dividing by zero, or
  // taking the remainder, leaves the left operand, 7. A literal takes eleven digits and wraps at
  // 32 bits: 99999999999 becomes 1215752191, and the twelfth 9 prints as text. A leading 0 means
  // octal, even with a digit 8: 123 + 83 + 88 = 294. Results print unsigned, so -1 shows as
  // 4294967295.
  const TextCase cases[] = {
      {Utf8(u8"ｶﾞ"), {}, Bytes({0x82, 0xAA})},
      {Utf8(u8"{kata}ｶﾞ"), {}, Bytes({0x83, 0x4B})},
      {Utf8(u8"{half}ｶﾞ"), {}, Bytes({0xB6, 0xDE})},
      {Utf8(u8"{kata}ｱ\\nｱ"), {}, std::string("ア"_sj) + "\n" + "あ"_sj},
      {Utf8(u8"{half}ｱ\\nｱ{hira}ｱ"), {}, Bytes({0xB1, 0x0A, 0xB1}) + "あ"_sj},
      {Utf8(u8"ｳﾞ{kata}ｳﾞ"), {}, Bytes({0x83, 0x94, 0x83, 0x94})},
      {Utf8(u8"ｰﾞﾟ"), {}, Bytes({0x81, 0x5B, 0x81, 0x4A, 0x81, 0x4B})},
      {Utf8(u8"ｱﾞ"), {}, std::string("あ"_sj) + "゛"_sj},
      {"{select 2}A{$}B{$}C{$}", {}, "C"},
      {"{select 0}A{$}B{$}C{$}", {}, "A"},
      {"{select num0}A{$}B{$}C{$}", {-1}, "A"},
      {"{if 1}A{$}B{$}", {}, "A"},
      {"{if 0}A{$}B{$}", {}, "B"},
      {"{if9 num0 == 2}A{$}B{$}", {2}, "A"},
      {"{if 0}A{$}{else}{if 1}B{$}C{$}", {}, "B"},
      {"{if 0}A{$}{else}{if 0}B{$}C{$}", {}, "C"},
      {"{if 1}{open}A{close}{else}{open}B{close}C", {}, "AC"},
      {"{if 0}{open}A{close}{else}{open}B{close}C{$}D", {}, "D"},
      {"{if 1}{open}A{close}{$}B", {}, "A"},
      // After an open, SkipSection reads one more byte: the first 05 of the
      // end code, so the skip runs on to the next end code.
      {"{if 0}{open}{$}A{$}B", {}, "B"},
      // An unbraced if inside the else block skipped after a taken then
      // block: its condition is followed by its own two sections, so the
      // skip reads exactly those and the text after the block stays.
      {"{if 1}{open}A{close}{else}{open}{if 1}y{$}x{$}{close}w", {}, "Aw"},
      {"{if 1}{open}A{close}{else}{open}{if 1}{open}y{close}{else}{open}x{close}{close}w", {}, "Aw"},
      {"{if 1}{open}A{close}{else}{open}{if 0}y{$}x{$}z{close}w", {}, "Aw"},
      {"{if 1}{open}A{close}{else}{open}{if 1}{if 0}p{$}q{$}{$}x{$}{close}w", {}, "Aw"},
      {"{if 1}{open}A{close}{else}{open}B{if 1}y{$}x{$}C{close}w", {}, "Aw"},
      // An unbraced if as the then section of a skipped unbraced if: the
      // skip passes over both of its sections; taken, it prints its own.
      {"{if 0}{if 1}y{$}x{$}B{$}", {}, "B"},
      {"{if 1}{if 0}y{$}x{$}B{$}", {}, "x"},
      {"{if num0 > 1 && num1 < 5 || num2}Y{$}N{$}", {2, 9, 1}, "Y"},
      {"{if num0 >= 3 && pred1(6)}Y{$}N{$}", {2}, "N"},
      {"{= num0}", {-1}, "4294967295"},
      {"{= num0 / 0}|{= num0 % 0}", {7}, "7|7"},
      {"{= num0 / num1}|{= num0 % num1}", {INT_MIN, -1}, "2147483648|0"},
      {"{= num0 + 2 * 3}", {1}, "9"},
      {"{= num0 + 999999999999}", {0}, "12157521919"},
      {"{= num0 - 1}5", {3}, "25"},
      {"{= num0 + %123 + 0123 + 0128}", {0}, "294"},
      {"[{= person0.0}]", {}, "[0]"},
      {"{x 01 51}a{x 1A 51}b{x 1C 78}c", {}, "abc"},
      {"{x 1C 5B 41}{style C}{/link}\\b\\t\\n", {}, Bytes({0x1C, 0x5B, 0x41, 0x1A, 0x43, 0x1C, 0x5D, 8, 9, 10})},
      {"{color 2}x", {}, "\x1B[2xx"},
  };
  // Row i becomes message 100 + i, and the check loop below relies on the same numbering. All rows
  // share one manager, so state left over from one row could show in a later one.
  std::string source;
  for (size_t i = 0; i < std::size(cases); ++i) source += "@" + std::to_string(100 + i) + "\n" + cases[i].source + "\n";
  Load(source);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].source);
    const std::vector<int32_t>& n = cases[i].numbers;
    EXPECT_EQ(cases[i].expected, Text(static_cast<int32_t>(100 + i), [&n](MessageRequest* r) {
                for (size_t k = 0; k < n.size(); ++k) SetMessageNumberArgAt(r, static_cast<int>(k), n[k]);
              }));
  }
}

// Covers 58 bytes, three mark choices and three modes, 522 messages in all, and takes the expected
// text from ICU normalization instead of a hand-written table.
TEST_F(InterpreterTest, HalfWidthKanaFollowTheirCompatibilityForms) {
  std::string source;
  const char* modes[3] = {"{hira}", "{kata}", "{half}"};
  int id = 0;
  for (int b = 0xA6; b <= 0xDF; ++b) {
    for (int mark : {0, 0xDE, 0xDF}) {
      for (const char* mode : modes) {
        char raw[16];
        // Without a mark the format has a single conversion and printf ignores the extra argument.
        // The longest result, such as "{x B6 DE}", fits the buffer.
        std::snprintf(raw, sizeof(raw), mark ? "{x %02X %02X}" : "{x %02X}", b, mark);
        source += "@" + std::to_string(id++) + "\n" + mode + raw + "\n";
      }
    }
  }
  Load(source);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  // The second pass must nest its loops in the same order as the first, since the running id is
  // the only link between a message and its combination.
  id = 0;
  for (int b = 0xA6; b <= 0xDF; ++b) {
    for (int mark : {0, 0xDE, 0xDF}) {
      for (int mode = 0; mode < 3; ++mode) {
        std::string input(1, static_cast<char>(b));
        if (mark) input.push_back(static_cast<char>(mark));
        std::string expected;
        // Half-width mode passes the bytes through unchanged, with the mark left as a separate
        // byte.
        if (mode == 2) {
          expected = input;
        } else {
          const std::string utf8 = platform::Cp932ToUtf8(input);
          // NFKC widens the kana and joins the mark where a composed form exists: B6 DE becomes
          // the single character U+30AC.
          icu::UnicodeString u = nfkc->normalize(icu::UnicodeString::fromUTF8(utf8), status);
          for (int32_t i = 0; i < u.length(); ++i) {
            UChar32 c = u.char32At(i);
            icu::UnicodeString piece(c);
            std::string p8;
            piece.toUTF8String(p8);
            std::string sj;
            size_t bad = 0;
            // Some composed kana have no CP932 code. DC DE composes to U+30F7, which is split
            // again into U+30EF and a combining mark.
            if (!platform::Utf8ToCp932Strict(p8, &sj, &bad)) piece = nfd->normalize(piece, status);
            for (int32_t k = 0; k < piece.length(); ++k) {
              UChar32 d = piece.char32At(k);
              if (d == 0x3099) d = 0x309B;  // marks stand alone as spacing marks
              if (d == 0x309A) d = 0x309C;
              // Hiragana lie 0x60 below katakana, so U+30AB becomes U+304B. The range stops at
              // U+30F3, so U+30F4 stays katakana, as the 83 94 row of OutputTable also expects.
              if (mode == 0 && d >= 0x30A1 && d <= 0x30F3) d -= 0x60;
              std::string d8;
              icu::UnicodeString(d).toUTF8String(d8);
              expected += platform::Utf8ToCp932(d8);
            }
          }
        }
        EXPECT_EQ(expected, Text(id)) << std::hex << "byte " << b << " mark " << mark << " mode " << mode;
        ++id;
      }
    }
  }
}

// Message 3 and message 60003 lie in different files and print different letters, so a call
// resolved in the wrong file shows at once. The Y after each call proves that reading resumes in
// the caller, for calls to a higher and to a lower file.
TEST_F(InterpreterTest, CallsReturnToTheirFileWhicheverTheIndexes) {
  Load("@0\nX{call 60003}Y\n@3\nZ\n@60000\nX{call 3}Y\n@60003\nW\n");
  EXPECT_EQ("XWY", Text(0));
  EXPECT_EQ("XZY", Text(60000));
}

TEST_F(InterpreterTest, CallAndJumpLimits) {
  std::string calls;
  // One call more than the limit: the first 1000 each print an e, the last prints nothing, and the
  // caller still goes on to its Z.
  for (int i = 0; i < 1001; ++i) calls += "{call 1}";
  std::string chain;
  // Messages 200 to 263 each print their number and call the next one, which makes 64 nested calls
  // before message 264.
  for (int k = 0; k < 64; ++k)
    chain += "@" + std::to_string(200 + k) + "\n" + std::to_string(k) + ",{call " + std::to_string(201 + k) + "}\n";
  chain += "@264\nEND\n";
  Load("@0\n" + calls + "Z\n@1\ne\n@5\na{jump 5}\n" + chain);
  EXPECT_EQ(std::string(1000, 'e') + "Z", Text(0));
  // The first pass prints one a and 1000 jumps print the rest; the next jump ends the text without
  // an error message.
  EXPECT_EQ(std::string(1001, 'a'), Text(5));
  std::string expected;
  for (int k = 0; k < 64; ++k) expected += std::to_string(k) + ",";
  // END is absent because the 64th nested call does not enter message 264.
  EXPECT_EQ(expected, Text(200));  // the 64th call finds one free entry
}

TEST_F(InterpreterTest, StepLimitNestingAndOutputLimit) {
  std::string nested;
  // Each if is the then section of the one before it, so the nesting grows to 300 levels and
  // yields the Indistinct text, not x.
  for (int i = 0; i < 300; ++i) nested += "{if 1}";
  // Message 1 puts a two-byte character across the output limit: 2045 + 2 exceeds 2046, so the
  // whole character is dropped and no half of it remains.
  Load("@0\n" + std::string(3000, 'a') + "\n@1\n" + std::string(2045, 'a') + Utf8(u8"あ\n@2\n") + nested + "x\n",
       {{1, RawMessageFile({std::string(9998, '\0') + kEnd, std::string(9999, '\0') + kEnd})}});
  EXPECT_EQ(std::string(2046, 'a'), Text(0));
  EXPECT_EQ(std::string(2045, 'a'), Text(1));
  // Zero bytes print nothing but use up steps. With 9998 of them the end code is still reached;
  // one more gives the loop error.
  EXPECT_EQ("", Text(5000));
  EXPECT_EQ("[Infinity Loop ] MessageID[5001]", Text(5001));
  EXPECT_EQ("Indistinct MessageID[2]", Text(2));
  // Every run starts clean after an error.
  EXPECT_EQ(std::string(2046, 'a'), Text(0));
}

TEST_F(InterpreterTest, EvaluateGivesTheReturnValue) {
  Load("@0\n{return num0 * 7}\n@1\nplain\n");
  COrvexMessageManager* m = g_message_manager;
  // The argument is set directly before Evaluate because the manager's own request is cleared
  // after a run. Here 1 * 7 gives 7.
  m->own_request()->number[0] = 1;
  EXPECT_EQ(7, m->Evaluate(0));
  EXPECT_EQ(7, m->Evaluate(1));  // no R: the previous value
  // A negative id gives empty text, not an error text.
  EXPECT_EQ("", Text(-1));
}

TEST_F(InterpreterTest, BytesPastTheEndEndTheText) {
  // Message 0 ends in the middle of a call; message 1 in an expression.
  Load("@0\nX\n", {{1, RawMessageFile({"ab\x01\x43", "c\x02\x82\x03"})}});
  // What was printed before the data ran out is kept, and no error text is added.
  EXPECT_EQ("ab", Text(5000));
  EXPECT_EQ("c", Text(5001));
}

}  // namespace
}  // namespace orvex::test
