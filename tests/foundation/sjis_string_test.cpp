#include "foundation/sjis_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sj.h"

namespace {

// A heap copy of exactly the text and its NUL, so that ASan reports any read
// past the NUL.
std::vector<char> Exact(const std::string& s) {
  std::vector<char> v(s.begin(), s.end());
  v.push_back('\0');
  return v;
}

constexpr char kSentinel = 0x7F;

static_assert(!IsSjisLeadByte(0x80) && IsSjisLeadByte(0x81) && IsSjisLeadByte(0x9F) && !IsSjisLeadByte(0xA0));
static_assert(!IsSjisLeadByte(0xDF) && IsSjisLeadByte(0xE0) && IsSjisLeadByte(0xFC) && !IsSjisLeadByte(0xFD));
static_assert(!IsSjisLeadByte(0x00) && !IsSjisLeadByte(0x5C) && !IsSjisLeadByte(0xFF));

TEST(SjisString, ParseInteger) {
  struct Row {
    const char* text;
    int expected;
  };
  const Row rows[] = {
      {"0x1F", 31},
      {"017", 15},
      {"-12", -12},
      {"+7", 7},
      {"0", 0},
      {"08", 8},
      {"1a", 20},
      {"", 0},
      {"0x", 0},
      {"-", 0},
      {"0XfF", 255},
      {"123", 123},
      {"4294967297", 1},  // wraps in 32 bits
      {"99999999999", 1215752191},
      {"2147483648", INT_MIN},
      {"-2147483648", INT_MIN},
      {"-0x10", -3310},  // with a sign the base is 10: 'x' is a digit worth 33
      {"12 ", 104},      // nothing is validated: ' ' is worth -16
  };
  for (const Row& r : rows) {
    std::vector<char> text = Exact(r.text);
    EXPECT_EQ(ParseInteger(text.data()), r.expected) << r.text;
  }
  EXPECT_EQ(ParseInteger(nullptr), 0);
}

TEST(SjisString, Length) {
  EXPECT_EQ(StringLength(nullptr), 0);
  EXPECT_EQ(StringLength(""), 0);
  EXPECT_EQ(StringLength("abc"), 3);
  EXPECT_EQ(StringLength("表示"_sj), 4);
}

enum class Copier { kPlainN, kSjisN, kBounded };

TEST(SjisString, Copies) {
  struct Row {
    Copier copier;
    std::string source;
    int n;
    int limit;  // offset of the source limit for kBounded; -1: none
    std::string expected;
  };
  const std::string a_hyo = std::string("a") + "表示"_sj;  // a, 0x95 0x5C, 0x8E 0xA6
  const Row rows[] = {
      {Copier::kPlainN, "abc", 2, -1, "ab"},
      {Copier::kPlainN, "abc", 5, -1, "abc"},
      {Copier::kPlainN, "abc", 0, -1, ""},
      {Copier::kPlainN, "abc", -3, -1, ""},
      {Copier::kPlainN, a_hyo, 2, -1, "a\x95"},  // plain bytes
      {Copier::kSjisN, a_hyo, 3, -1, std::string("a") + "表"_sj},
      {Copier::kSjisN, a_hyo, 2, -1, "a"},
      {Copier::kSjisN, a_hyo, 4, -1, std::string("a") + "表"_sj},
      {Copier::kSjisN, a_hyo, 5, -1, a_hyo},
      {Copier::kSjisN, a_hyo, 99, -1, a_hyo},
      {Copier::kSjisN, "abc", 0, -1, ""},
      {Copier::kSjisN, "abc", -1, -1, ""},
      {Copier::kSjisN, "ab\x95", 99, -1, "ab"},  // a lead byte before the NUL ends the text
      {Copier::kBounded, a_hyo, 99, 1, "a"},
      {Copier::kBounded, a_hyo, 99, 2, std::string("a") + "表"_sj},  // starts before the limit: whole
      {Copier::kBounded, a_hyo, 99, 3, std::string("a") + "表"_sj},
      {Copier::kBounded, a_hyo, 99, 4, a_hyo},
      {Copier::kBounded, a_hyo, 99, 0, ""},
      {Copier::kBounded, a_hyo, 2, 5, "a"},
      {Copier::kBounded, a_hyo, 99, -1, a_hyo},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source + " n=" + std::to_string(r.n) + " limit=" + std::to_string(r.limit));
    std::vector<char> source = Exact(r.source);
    char dest[16];
    std::memset(dest, kSentinel, sizeof(dest));
    char* result = nullptr;
    switch (r.copier) {
      case Copier::kPlainN:
        result = CopyStringN(dest, r.n, source.data());
        break;
      case Copier::kSjisN:
        result = CopySjisStringN(source.data(), dest, r.n);
        break;
      case Copier::kBounded:
        result = CopySjisStringBounded(source.data(), dest, r.limit < 0 ? nullptr : source.data() + r.limit, r.n);
        break;
    }
    EXPECT_EQ(result, dest);
    EXPECT_EQ(std::string(dest), r.expected);
    EXPECT_EQ(dest[r.expected.size() + 1], kSentinel);  // nothing written after the NUL
  }

  char dest[8];
  EXPECT_EQ(CopyString("abc", dest), dest);
  EXPECT_STREQ(dest, "abc");
  EXPECT_STREQ(CopyString(nullptr, dest), "");
  EXPECT_EQ(CopyString("abc", nullptr), nullptr);
  EXPECT_STREQ(CopySjisStringN(nullptr, dest, 4), "");
  EXPECT_EQ(CopySjisStringN("abc", nullptr, 4), nullptr);
}

TEST(SjisString, AppendStringN) {
  struct Row {
    const char* destination;
    int n;
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {"ab", 2, "cd", "ab"},       // n equal to the length appends nothing
      {"abc", 2, "cd", "abc"},     // already longer
      {"ab", 5, "cdef", "abcde"},  // at most n bytes
      {"ab", 9, "cd", "abcd"},    {"", 3, "xyz", "xyz"}, {"ab", 9, nullptr, "ab"},
  };
  for (const Row& r : rows) {
    char dest[16];
    std::memset(dest, kSentinel, sizeof(dest));
    std::strcpy(dest, r.destination);
    EXPECT_EQ(AppendStringN(r.n, dest, r.text), dest);
    EXPECT_STREQ(dest, r.expected) << r.destination << " + " << (r.text ? r.text : "(null)");
  }
}

TEST(SjisString, Compare) {
  struct Row {
    const char* a;
    const char* b;
    int exact;
    int no_case;
  };
  const Row rows[] = {
      {"ab", "abc", -1, -1},   {"abc", "ab", 1, 1}, {"abc", "abc", 0, 0},   {"Windows", "WINDOWS", 1, 0},
      {"a", "B", 1, -1},       {"[", "a", -1, 1},  // '[' lies between the cases
      {"a\x95", "aA", -1, -1},                     // signed bytes: high bytes sort before ASCII
      {"a", "a\x95", -1, -1},                      // but a prefix still sorts first
      {"a\x95", "a", 1, 1},    {nullptr, "", 0, 0}, {nullptr, "a", -1, -1}, {"a", nullptr, 1, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CompareStrings(r.a, r.b), r.exact) << (r.a ? r.a : "(null)") << " / " << (r.b ? r.b : "(null)");
    EXPECT_EQ(CompareStringsNoCase(r.a, r.b), r.no_case) << (r.a ? r.a : "(null)") << " / " << (r.b ? r.b : "(null)");
  }
}

TEST(SjisString, InsertString) {
  struct Row {
    const char* buffer;
    int index;
    std::string text;
    int max_length;
    std::string expected;
  };
  const std::string hyo = "表"_sj;
  const Row rows[] = {
      {"abc", -1, "X", 10, "abcX"},
      {"abc", 0, "X", 10, "Xabc"},
      {"abc", 1, "XY", 10, "aXYbc"},
      {"abc", 3, "X", 10, "abcX"},
      {"abc", 99, "X", 10, "abcX"},
      {"", 0, "XY", 10, "XY"},
      {"abc", 1, "XYZ", 2, "aXYbc"},
      {"abc", 1, "X" + hyo, 2, "aXbc"},  // the cut character is left out; the tail follows directly
      {"abc", 1, hyo, 1, "abc"},
      {"abc", 1, hyo + "d", 3, "a" + hyo + "dbc"},
      {"abc", 1, "X\x95", 10, "aXbc"},  // a lead byte before the NUL ends the text
      {"abc", 1, "X", 0, "abc"},
      {"abc", 1, "X", -5, "abc"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.buffer) + " @" + std::to_string(r.index) + " max " + std::to_string(r.max_length));
    std::vector<char> text = Exact(r.text);
    char buffer[32];
    std::memset(buffer, kSentinel, sizeof(buffer));
    std::strcpy(buffer, r.buffer);
    InsertString(r.index, text.data(), buffer, r.max_length);
    EXPECT_EQ(std::string(buffer), r.expected);
    EXPECT_EQ(buffer[r.expected.size() + 1], kSentinel);

    // The capacity form agrees when the result fits exactly.
    std::vector<char> exact(r.expected.size() + 1, kSentinel);
    std::strcpy(exact.data(), r.buffer);
    int inserted = InsertString(r.index, text.data(), exact.data(), r.max_length, static_cast<int>(exact.size()));
    EXPECT_EQ(std::string(exact.data()), r.expected);
    EXPECT_EQ(inserted, static_cast<int>(r.expected.size() - std::strlen(r.buffer)));
  }
  char buffer[8] = "abc";
  InsertString(0, nullptr, buffer, 5);
  EXPECT_STREQ(buffer, "abc");
  InsertString(0, "X", nullptr, 5);
}

TEST(SjisString, InsertStringMovesALongTail) {
  std::string tail(3000, 'q');
  for (std::size_t i = 0; i < tail.size(); i += 7) tail[i] = static_cast<char>('a' + i % 26);
  std::vector<char> buffer(tail.size() + 1 + 4, kSentinel);
  std::strcpy(buffer.data(), tail.c_str());
  InsertString(1, "ABCD", buffer.data(), 4);
  EXPECT_EQ(std::string(buffer.data()), tail.substr(0, 1) + "ABCD" + tail.substr(1));
}

TEST(SjisString, InsertStringWithCapacity) {
  const std::string hyo = "表"_sj;
  const std::string ji = "示"_sj;
  struct Row {
    const char* buffer;
    int capacity;
    int index;
    std::string text;
    int expected_count;
    std::string expected;
  };
  const Row rows[] = {
      {"abc", 6, 1, hyo + ji, 2, "a" + hyo + "bc"},  // room 2 of 4
      {"abc", 5, 1, hyo, 0, "abc"},                  // room 1: the character does not fit
      {"abc", 5, 1, "X" + hyo, 1, "aXbc"},
      {"abc", 4, 0, "X", 0, "abc"},  // full
      {"abc", 9, -1, "XY", 2, "abcXY"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.buffer) + " capacity " + std::to_string(r.capacity));
    std::vector<char> text = Exact(r.text);
    std::vector<char> buffer(static_cast<std::size_t>(r.capacity), kSentinel);
    std::strcpy(buffer.data(), r.buffer);
    EXPECT_EQ(InsertString(r.index, text.data(), buffer.data(), 100, r.capacity), r.expected_count);
    EXPECT_EQ(std::string(buffer.data()), r.expected);
  }
  // No NUL within the capacity: refused, untouched.
  std::vector<char> unterminated(4, 'z');
  EXPECT_EQ(InsertString(0, "X", unterminated.data(), 10, 4), -1);
  EXPECT_EQ(std::string(unterminated.begin(), unterminated.end()), "zzzz");
  EXPECT_EQ(InsertString(0, "X", unterminated.data(), 10, 0), -1);
  EXPECT_EQ(InsertString(0, "X", nullptr, 10, 4), -1);
}

TEST(SjisString, FindSjisCharStart) {
  const std::string hyo_a = "表a"_sj;             // 95 5C 61
  const std::string a2 = std::string("亜亜"_sj);  // 88 9F 88 9F: trails in the lead range
  struct Row {
    std::string text;
    int position;
    int expected;  // offset, or -1 for null
  };
  const Row rows[] = {
      {hyo_a, 2, 0},  // just after a double-byte character: its lead byte
      {hyo_a, 3, 2},  // after an ASCII byte that follows one: that byte
      {"ab", 2, 1},  {"ab", 1, 0}, {a2, 4, 2}, {a2, 2, 0}, {"ab", 0, -1},  // start not below the position
  };
  for (const Row& r : rows) {
    std::vector<char> text = Exact(r.text);
    const char* found = FindSjisCharStart(text.data(), text.data() + r.position);
    if (r.expected < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      EXPECT_EQ(found, text.data() + r.expected) << "position " << r.position;
    }
  }
  const char* text = "ab";
  EXPECT_EQ(FindSjisCharStart(nullptr, text + 1), nullptr);
  EXPECT_EQ(FindSjisCharStart(text, nullptr), nullptr);
  EXPECT_EQ(FindSjisCharStart(text + 2, text + 1), nullptr);
  char mutable_text[] = "xy";
  char* m = FindSjisCharStart(mutable_text, mutable_text + 2);
  EXPECT_EQ(m, mutable_text + 1);
}

TEST(SjisString, CountChars) {
  struct Row {
    std::string text;
    int text_chars;
    int line_chars;
  };
  const Row rows[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"表示"_sj, 4, 4},
      {"a\x1b[3xb", 2, 2},
      {"a\x1b[xb", 2, 1},    // the line rule skips five bytes unless the fourth is 'x'
      {"a\x1b[12xb", 3, 2},  // the text rule skips four bytes, then counts the 'x'
      {"a\x1bZb", 3, 3},     // an ESC without '[' is skipped / counts with its byte
      {"\x1b[3xb", 5, 1},    // the first byte always counts for the text rule
      {"ab\ncd", 5, 2},
      {"a\x1b[3x\ncd", 4, 1},
      // Texts that end inside an escape: nothing is read past the NUL.
      {"a\x1b", 1, 2},
      {"a\x1b[", 1, 1},
      {"a\x1b[3", 1, 1},
      {"a\x1b[3x", 1, 1},
      {"a\x1b[12", 1, 1},
  };
  for (const Row& r : rows) {
    std::vector<char> text = Exact(r.text);
    EXPECT_EQ(CountTextChars(text.data()), r.text_chars) << testing::PrintToString(r.text);
    EXPECT_EQ(CountLineChars(text.data()), r.line_chars) << testing::PrintToString(r.text);
  }
  EXPECT_EQ(CountTextChars(nullptr), 0);
  EXPECT_EQ(CountLineChars(nullptr), 0);
}

}  // namespace
