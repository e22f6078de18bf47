#include "foundation/text/katakana.h"

#include <gtest/gtest.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

#include "platform/cp932.h"

namespace {

// The pre-composed byte of a half-width kana and its mark, as text layout
// folds them: ka..to + dakuten -> 0xE0..0xEE, ha..ho + dakuten/handakuten ->
// 0xEF..0xF8 alternating, u + dakuten -> 0xF9; 0 for anything else.
int FoldPair(uint8_t kana, uint8_t mark) {
  if (kana >= 0xB6 && kana <= 0xC4 && mark == 0xDE) return 0xE0 + (kana - 0xB6);
  if (kana >= 0xCA && kana <= 0xCE && mark == 0xDE) return 0xEF + 2 * (kana - 0xCA);
  if (kana >= 0xCA && kana <= 0xCE && mark == 0xDF) return 0xF0 + 2 * (kana - 0xCA);
  if (kana == 0xB3 && mark == 0xDE) return 0xF9;
  return 0;
}

// An independent derivation: ICU's Fullwidth-Halfwidth transform, encoded
// to CP932, with a kana and its mark folded; 0x20 where no single
// half-width character results.
int Derive(icu::Transliterator& fw_hw, uint16_t code) {
  const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  std::string utf8;
  size_t bad = 0;
  if (!platform::Cp932ToUtf8Strict(std::string_view(bytes, 2), &utf8, &bad)) return 0x20;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  fw_hw.transliterate(text);
  std::string half;
  text.toUTF8String(half);
  std::string cp932;
  if (!platform::Utf8ToCp932Strict(half, &cp932, &bad)) return 0x20;
  const auto b0 = static_cast<uint8_t>(cp932[0]);
  if (cp932.size() == 1 && b0 >= 0xA1 && b0 <= 0xDF) return b0;
  if (cp932.size() == 2 && b0 >= 0xA1 && b0 <= 0xDF) {
    const int folded = FoldPair(b0, static_cast<uint8_t>(cp932[1]));
    return folded != 0 ? folded : 0x20;
  }
  return 0x20;
}

TEST(KatakanaTest, HalfWidthFormsAgreeWithAnIndependentDerivation) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> fw_hw(
      icu::Transliterator::createInstance("Fullwidth-Halfwidth", UTRANS_FORWARD, status));
  ASSERT_TRUE(U_SUCCESS(status));
  int blanks = 0;
  for (uint16_t code = 0x8340; code <= 0x8394; ++code) {
    EXPECT_EQ(Derive(*fw_hw, code), ToHalfWidthKatakana(code)) << std::hex << code;
    blanks += ToHalfWidthKatakana(code) == 0x20 ? 1 : 0;
  }
  EXPECT_EQ(4, blanks);  // 0x837F and small wa, wi, we
  const struct {
    uint16_t code;
    uint16_t half;
  } rows[] = {{0x8341, 0xB1}, {0x834B, 0xE0}, {0x8394, 0xF9},   {0x837F, 0x20},   {0x838E, 0x20},
              {0x815B, 0xB0}, {0x8395, 0xB0}, {0x815A, 0x815A}, {0x8140, 0x8140}, {0x0041, 0x0041}};
  for (const auto& row : rows) EXPECT_EQ(row.half, ToHalfWidthKatakana(row.code)) << std::hex << row.code;
}

TEST(KatakanaTest, VoiceableClasses) {
  for (int c = 0; c < 0x10000; ++c) {
    const auto code = static_cast<uint16_t>(c);
    const bool ha = c >= 0xCA && c <= 0xCE;
    const bool voiceable = ha || c == 0xB3 || (c >= 0xB6 && c <= 0xC4);
    ASSERT_EQ(ha ? 1 : 0, IsHalfWidthHaRow(code)) << c;
    ASSERT_EQ(voiceable ? 1 : 0, IsHalfWidthVoiceable(code)) << c;
  }
  // The pair test is the fold of the layout code, for every byte pair.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(FoldPair(static_cast<uint8_t>(a), static_cast<uint8_t>(b)) != 0 ? 1 : 0,
                IsHalfWidthVoicedPair(static_cast<char>(a), static_cast<char>(b)))
          << a << " " << b;
    }
  }
}

}  // namespace
