#include "graphics/text/font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/user_paths.h"
#include "tests/foundation/file_class_test_support.h"
#include "tools/mkfont/font_image.h"
#include "tools/mkfont/freetype_font.h"

namespace {

using mkfont::DecodePatternGlyph;

const std::string& PatternFont() {
  static const std::string image = mkfont::MakePatternFont();
  return image;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A double-byte code as FindGlyph takes it: first byte low.
uint16_t CodeOf(uint16_t sj) { return static_cast<uint16_t>((sj & 0xFF) << 8 | sj >> 8); }

// The lookup as the file format's readers did it: start at N/2 when the key
// is not below codes[N/2], then scan upward.
uint32_t LiteralScan(uint16_t key, const FontData& font) {
  const uint32_t n = font.m_code_count;
  if (n == 0) return 0;
  uint32_t i = key >= font.m_p_codes[n / 2] ? n / 2 : 0;
  for (; i < n; ++i) {
    if (font.m_p_codes[i] == key) return i;
  }
  return 0;
}

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadFontImageForTesting(Bytes(PatternFont()), PatternFont().size(), &font_)); }
  FontData font_;
};

TEST_F(FontTest, TheCodeSet) {
  const std::vector<uint16_t>& codes = mkfont::FontCodeSet();
  ASSERT_EQ(kFontCodeCount, codes.size());
  int user = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(codes[i - 1], codes[i]);
    }
    user += mkfont::IsUserDefinedCode(codes[i]) ? 1 : 0;
  }
  EXPECT_EQ(mkfont::kUserDefinedCodeCount, user);
  EXPECT_EQ(0x8140, codes.front());
  EXPECT_EQ(0xFC4B, codes.back());
  EXPECT_EQ(U'\u3000', mkfont::DecodeCp932(0x8140));
  EXPECT_EQ(U'\u2211', mkfont::DecodeCp932(0x8794));
}

TEST_F(FontTest, DoubleByteGlyphsAreFoundByCode) {
  const std::vector<uint16_t>& codes = mkfont::FontCodeSet();
  const int n = static_cast<int>(kFontCodeCount);
  for (int kind = 0; kind < 3; ++kind) {
    SelectFontSize(&font_, kind);
    for (int i : {0, n - 1, n / 2 - 1, n / 2, 1234}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " index " << i);
      const GlyphRef g = FindGlyph(CodeOf(codes[static_cast<size_t>(i)]), font_);
      EXPECT_EQ(2, g.width);
      const auto info = DecodePatternGlyph(g.glyph, kind, true);
      EXPECT_TRUE(info.ok);
      EXPECT_EQ(i, info.index);
      EXPECT_EQ(kind, info.kind);
      EXPECT_TRUE(info.double_byte);
    }
    // A code that is not in the table draws glyph 0.
    for (uint16_t missing : {uint16_t{0x8540}, uint16_t{0x81AD}, uint16_t{0xFCFC}}) {
      const GlyphRef g = FindGlyph(CodeOf(missing), font_);
      EXPECT_EQ(font_.m_p_double_glyphs, g.glyph);
      EXPECT_EQ(0, DecodePatternGlyph(g.glyph, kind, true).index);
    }
  }
}

TEST_F(FontTest, SingleByteGlyphIndexes) {
  const struct {
    uint8_t byte;
    int index;
  } rows[] = {{0x20, 0},  {0x41, 33}, {0x7F, 95}, {0xA0, 96}, {0xB1, 113}, {0xF9, 185},
              {0x0A, 32}, {0x80, 32}, {0xFA, 32}, {0x00, 32}, {0x1F, 32}};
  for (int kind = 0; kind < 3; ++kind) {
    SelectFontSize(&font_, kind);
    for (const auto& row : rows) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " byte " << int{row.byte});
      // 0x80 and 0xA0 are not lead bytes; the single byte is the high half.
      const GlyphRef g = FindGlyph(static_cast<uint16_t>(row.byte << 8), font_);
      EXPECT_EQ(1, g.width);
      const auto info = DecodePatternGlyph(g.glyph, kind, false);
      EXPECT_TRUE(info.ok);
      EXPECT_EQ(row.index, info.index);
      EXPECT_EQ(kind, info.kind);
      EXPECT_FALSE(info.double_byte);
    }
  }
}

TEST_F(FontTest, SizesAndSelection) {
  FontData fresh;
  EXPECT_EQ(CellSize{}, GetFontCellSize(-1, fresh));
  EXPECT_EQ(nullptr, FindGlyph(0x4100, fresh).glyph);
  EXPECT_EQ((CellSize{10, 20}), GetFontCellSize(-1, font_));  // size 0 selected by the load
  EXPECT_EQ((CellSize{12, 24}), GetFontCellSize(1, font_));
  EXPECT_EQ((CellSize{32, 64}), GetFontCellSize(2, font_));
  EXPECT_EQ(CellSize{}, GetFontCellSize(3, font_));
  EXPECT_EQ(CellSize{}, GetFontCellSize(-2, font_));

  SelectFontSize(&font_, 1);
  const FontData once = font_;
  SelectFontSize(&font_, 1);
  EXPECT_EQ(once.m_p_double_glyphs, font_.m_p_double_glyphs);
  EXPECT_EQ(once.m_p_single_glyphs, font_.m_p_single_glyphs);
  EXPECT_EQ(FontBuffer() + kFontDoubleBlock[1], font_.m_p_double_glyphs);
  EXPECT_EQ(FontBuffer() + kFontSingleBlock[1], font_.m_p_single_glyphs);
  EXPECT_EQ(kFontCodeCount, font_.m_code_count);
  // Sizes outside 0..2 are ignored.
  for (int kind : {-1, 3, -100, 1 << 20}) {
    SelectFontSize(&font_, kind);
    EXPECT_EQ(1, font_.m_kind);
    EXPECT_EQ(once.m_p_double_glyphs, font_.m_p_double_glyphs);
  }
}

TEST_F(FontTest, BinarySearchAgreesWithTheLiteralScan) {
  for (int kind = 0; kind < 3; ++kind) {
    SelectFontSize(&font_, kind);
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
      const auto code = static_cast<uint16_t>(c);
      const uint8_t low = static_cast<uint8_t>(c & 0xFF);
      const bool lead = (low >= 0x81 && low <= 0x9F) || (low >= 0xE0 && low <= 0xFC);
      const GlyphRef g = FindGlyph(code, font_);
      if (!lead) {
        ASSERT_EQ(1, g.width) << c;
        continue;
      }
      const uint16_t key = static_cast<uint16_t>(code << 8 | code >> 8);
      ASSERT_EQ(font_.m_p_double_glyphs + size_t{LiteralScan(key, font_)} * FontDoubleGlyphBytes(kind), g.glyph) << c;
    }
  }
}

class FontFileTest : public orvex::test::FileClassTest {
 protected:
  void SetUp() override {
    FileClassTest::SetUp();
    tree_.MakeDir("install/font");
  }
  void Install(const std::string& bytes) {
    tree_.WriteFile(std::string(orvex::test::kInstallFolder) + kFontFileName, bytes);
  }
  // Every glyph block of every size is empty and the table is gone.
  static void ExpectEmpty(const FontData& font) {
    EXPECT_EQ(0u, font.m_code_count);
    EXPECT_EQ(0, font.m_kind);
    const uint8_t* b = FontBuffer();
    bool zero = true;
    for (uint32_t i = 0; i < kFontFileSize && zero; i += 4099) zero = b[i] == 0;
    EXPECT_TRUE(zero);
    EXPECT_EQ(font.m_p_double_glyphs, FindGlyph(CodeOf(0x889F), font).glyph);
  }
};

TEST_F(FontFileTest, TheFileLoadsFromTheInstallFolder) {
  Install(PatternFont());
  FontData font;
  LoadFontFile(&font);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(kFontCodeCount, font.m_code_count);
  EXPECT_EQ(0, font.m_kind);
  EXPECT_EQ(PatternFont(), std::string(reinterpret_cast<const char*>(FontBuffer()), kFontFileSize));
}

TEST_F(FontFileTest, RefusedFilesLeaveNoFont) {
  FontData font;
  LoadFontFile(&font);  // missing
  auto log = TakeLog();
  ASSERT_EQ(1u, log.size());
  EXPECT_TRUE(log[0].ends_with(std::string("]) to open ") + GetInstallPath(kFontFileName) + " to read\n")) << log[0];
  ExpectEmpty(font);

  auto with_count = [](uint32_t n) {
    std::string s = PatternFont();
    for (int b = 0; b < 4; ++b) s[static_cast<size_t>(b)] = static_cast<char>(n >> (8 * b));
    return s;
  };
  auto swapped = [](size_t i, size_t j) {
    std::string s = PatternFont();
    std::swap(s[4 + 2 * i], s[4 + 2 * j]);
    std::swap(s[5 + 2 * i], s[5 + 2 * j]);
    return s;
  };
  auto repeated = [] {
    std::string s = PatternFont();
    s[4 + 2 * 101] = s[4 + 2 * 100];
    s[5 + 2 * 101] = s[5 + 2 * 100];
    return s;
  };
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"short", PatternFont().substr(0, kFontFileSize - 1)},
      {"long", PatternFont() + std::string(1, '\0')},
      {"7831 codes", with_count(7831)},
      {"descending pair", swapped(500, 501)},
      {"repeated code", repeated()},
  };
  for (const auto& [name, bytes] : bad) {
    SCOPED_TRACE(name);
    Install(bytes);
    FontData f;
    LoadFontFile(&f);
    log = TakeLog();
    ASSERT_EQ(1u, log.size());
    EXPECT_TRUE(log[0].ends_with(std::string("bad font file ") + kFontFileName + "\n")) << log[0];
    ExpectEmpty(f);
  }
}

}  // namespace

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HasInk(const uint8_t* glyph, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) {
    if (glyph[i] != 0) return true;
  }
  return false;
}

// The sample tree's font, rendered from IPAGothic by mkdata's font kind.
TEST(FontSampleTest, GeneratedFontIsCompleteAndRepeatable) {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  ASSERT_NE(nullptr, sample);
  const std::string image = ReadFile(std::string(sample) + "/install/" + kFontFileName);
  ASSERT_EQ(kFontFileSize, image.size());
  ASSERT_TRUE(ValidateFontImage(Bytes(image), image.size()));
  FontData font;
  ASSERT_TRUE(LoadFontImageForTesting(Bytes(image), image.size(), &font));
  const std::vector<uint16_t>& codes = mkfont::FontCodeSet();
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(codes[i], font.m_p_codes[i]);
  }
  for (int kind = 0; kind < 3; ++kind) {
    SelectFontSize(&font, kind);
    int empty = 0;
    for (uint16_t code : codes) {
      const GlyphRef g = FindGlyph(CodeOf(code), font);
      const bool ink = HasInk(g.glyph, FontDoubleGlyphBytes(kind));
      if (mkfont::IsUserDefinedCode(code)) {
        // Only the two halves of the help index's "back" row are drawn.
        EXPECT_EQ(code == 0xF0E8 || code == 0xF0E9, ink) << std::hex << code;
      } else if (!ink) {
        ++empty;
        EXPECT_EQ(0x8140, code) << "kind " << kind;
      }
    }
    EXPECT_EQ(1, empty);
    for (int b = 0x21; b <= 0xF9; ++b) {
      if (b == 0x7F || b == 0xA0 || (b > 0x7F && b < 0xA0)) continue;
      const GlyphRef g = FindGlyph(static_cast<uint16_t>(b << 8), font);
      EXPECT_TRUE(HasInk(g.glyph, FontSingleGlyphBytes(kind))) << "kind " << kind << " byte " << b;
    }
  }
  // Rendering again gives the same bytes.
  std::string again;
  std::string error;
  ASSERT_TRUE(mkfont::RenderFontImage(mkfont::kDefaultTtf, &again, nullptr, &error)) << error;
  EXPECT_TRUE(again == image);
}

}  // namespace
