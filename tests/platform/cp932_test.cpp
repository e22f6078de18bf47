#include "platform/cp932.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/sj.h"

namespace {

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(Cp932, ConversionTable) {
  struct Row {
    std::string cp932;
    std::string utf8;
  };
  const Row rows[] = {
      {"\x5C\x7E", "\\~"},           // ASCII stays ASCII, yen and overline included
      {"\xA6", "\xEF\xBD\xA6"},      // U+FF66, half-width katakana
      {"\x8F\x5C", "\xE5\x8D\x81"},  // U+5341: a trail byte 0x5C
      {"\x81\x7C", "\xEF\xBC\x8D"},  // U+FF0D full-width minus
      {"\x81\x60", "\xEF\xBD\x9E"},  // U+FF5E full-width tilde
      {"\xF0\x40", "\xEE\x80\x80"},  // U+E000, user-defined area
      {"ヴェンダリコスQX 実行エラー"_sj, U8(u8"ヴェンダリコスQX 実行エラー")},
      {"a\x81", "a\xEF\xBF\xBD"},  // a lone lead byte at the end
      {"\x80", "\xEF\xBF\xBD"},
      {"\xA0", "\xEF\xBF\xBD"},
      {"\xFD\xFE\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},  // conversion goes on after a bad byte
      {std::string("x\0y", 3), std::string("x\0y", 3)},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(platform::Cp932ToUtf8(r.cp932), r.utf8) << testing::PrintToString(r.cp932);
  }
  EXPECT_EQ(platform::Utf8ToCp932(U8(u8"ヴェンダリコスQX 実行エラー")), std::string("ヴェンダリコスQX 実行エラー"_sj));
  EXPECT_EQ(platform::Utf8ToCp932("\xE5\x8D\x81"), "\x8F\x5C");
  EXPECT_EQ(platform::Utf8ToCp932("\xF0\x9F\x98\x80"), "?");  // U+1F600 is not in CP932
  EXPECT_EQ(platform::Utf8ToCp932("\xC3\x28"), "?(");         // broken UTF-8
  EXPECT_EQ(platform::Utf8ToCp932("a\xE5\x8D"), "a?");        // cut inside a sequence: one '?'
  EXPECT_EQ(platform::Utf8ToCp932("a\xE5\x8D"
                                  "b"),
            "a?b");
  EXPECT_EQ(platform::Utf8ToCp932("\xED\xA0\x80"), "???");  // a surrogate is not a sequence
  EXPECT_EQ(platform::Utf8ToCp932(""), "");
  EXPECT_EQ(platform::Cp932ToUtf8(""), "");
}

TEST(Cp932, StrictFormsReportTheFirstBadByte) {
  struct Row {
    bool to_utf8;
    std::string input;
    bool ok;
    std::size_t offset;
    std::string converted;
  };
  const Row rows[] = {
      {true, "ab\x8F\x5C", true, 0, "ab\xE5\x8D\x81"},
      {true,
       "a\x80"
       "b",
       false, 1, "a"},
      {true, "ab\x81", false, 2, "ab"},
      {true, "\xFF", false, 0, ""},
      {false, "a\xE5\x8D\x81", true, 0, "a\x8F\x5C"},
      {false,
       "ab\xF0\x9F\x98\x80"
       "c",
       false, 2, "ab"},
      {false, "\xC3\x28", false, 0, ""},
      {false, "abc\xE5", false, 3, "abc"},
  };
  for (const Row& r : rows) {
    std::string out = "junk";
    std::size_t offset = 999;
    bool ok = r.to_utf8 ? platform::Cp932ToUtf8Strict(r.input, &out, &offset)
                        : platform::Utf8ToCp932Strict(r.input, &out, &offset);
    EXPECT_EQ(ok, r.ok) << testing::PrintToString(r.input);
    if (!r.ok) {
      EXPECT_EQ(offset, r.offset) << testing::PrintToString(r.input);
    }
    EXPECT_EQ(out, r.converted) << testing::PrintToString(r.input);
  }
}

bool IsLead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Every valid single byte and double-byte code converts to UTF-8 and back.
// The codes that CP932 holds twice come back as their twin, and that twin
// round-trips to itself.
TEST(Cp932, ExhaustiveRoundTrip) {
  int single_valid = 0;
  int single_identity = 0;
  for (int b = 1; b < 0x100; ++b) {
    std::string in(1, static_cast<char>(b));
    std::string utf8;
    std::size_t bad = 0;
    if (!platform::Cp932ToUtf8Strict(in, &utf8, &bad)) continue;
    ++single_valid;
    single_identity += platform::Utf8ToCp932(utf8) == in;
  }
  EXPECT_EQ(single_valid, 190);
  EXPECT_EQ(single_identity, 190);

  int valid = 0;
  int identity = 0;
  std::map<int, int> twins_by_lead;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLead(lead)) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      std::string in{static_cast<char>(lead), static_cast<char>(trail)};
      std::string utf8;
      std::size_t bad = 0;
      if (!platform::Cp932ToUtf8Strict(in, &utf8, &bad)) continue;
      ++valid;
      std::string back = platform::Utf8ToCp932(utf8);
      if (back == in) {
        ++identity;
        continue;
      }
      ++twins_by_lead[lead];
      ASSERT_EQ(back.size(), 2u) << std::hex << lead << " " << trail;
      EXPECT_EQ(platform::Utf8ToCp932(platform::Cp932ToUtf8(back)), back) << std::hex << lead << " " << trail;
    }
  }
  EXPECT_EQ(valid, 9604);
  EXPECT_EQ(identity, 9206);
  EXPECT_EQ(twins_by_lead[0x87], 9);
  EXPECT_EQ(twins_by_lead[0xED] + twins_by_lead[0xEE], 374);
  EXPECT_EQ(twins_by_lead[0xFA], 15);
  int total_twins = 0;
  for (const auto& [lead, n] : twins_by_lead) total_twins += n;
  EXPECT_EQ(total_twins, 398);
}

}  // namespace
