/*
 * Builds a font image in memory and reads its test pattern back. FontCodeSet fixes the list of
 * double-byte codes, and a code's position in it is also its glyph index. WriteFontImage stores
 * that list, then asks a GlyphSource for the levels of each glyph it draws and packs them with
 * PutLevels. MakePatternFont supplies PatternGlyph as the source, and DecodePatternGlyph checks a
 * glyph by generating the same pattern again.
 */
#include "tools/mkfont/font_image.h"

#include <string_view>

#include "graphics/text/font.h"
#include "platform/cp932.h"

namespace mkfont {

namespace {

// Both ends are inclusive.
struct Range {
  uint16_t lo;
  uint16_t hi;
};

constexpr Range kStandardRanges[] = {
    {0x8140, 0x84BE}, {0x8740, 0x879C}, {0x889F, 0x9FFC}, {0xE040, 0xEAA4}, {0xED40, 0xEEFC}, {0xFA40, 0xFC4B},
};

// Accepts a string that is exactly one character of two to four bytes, and gives 0 for anything
// else, ASCII included. E6 88 BB becomes 6 << 12 | 8 << 6 | 0x3B = U+623B.
char32_t DecodeUtf8One(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  if (s.size() == 2 && (p[0] & 0xE0) == 0xC0) return char32_t((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
  if (s.size() == 3 && (p[0] & 0xF0) == 0xE0) return char32_t((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
  if (s.size() == 4 && (p[0] & 0xF8) == 0xF0) {
    return char32_t((p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F));
  }
  return 0;
}

// Packs two pixels to a byte with the left one in the low nibble, the order GlyphLevel reads:
// levels 3 and 10 give 0xA3. The width must be even, as x + 1 is read for each pair.
void PutLevels(std::string& out, size_t at, const uint8_t* levels, int w, int h) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; x += 2) {
      const int lo = levels[y * w + x] & 15;
      const int hi = levels[y * w + x + 1] & 15;
      out[at + static_cast<size_t>(y * (w / 2) + x / 2)] = static_cast<char>(lo | (hi << 4));
    }
  }
}

void PatternGlyph(int kind, bool double_byte, int index, uint8_t* levels) {
  const int h = kFontCellHeights[static_cast<size_t>(kind)];
  const int w = double_byte ? h : h / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) levels[y * w + x] = (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? 15 : 0;
  }
  uint8_t* row1 = levels + w;
  // The highest nibble comes first: index 0x1234 puts 1, 2, 3, 4 at x = 1 to 4.
  for (int k = 0; k < 4; ++k) row1[1 + k] = static_cast<uint8_t>((index >> (12 - 4 * k)) & 15);
  row1[5] = static_cast<uint8_t>(kind + 1);
  row1[6] = double_byte ? 2 : 1;
  int level = 0;
  for (int y = 2; y < h - 1; ++y) {
    // The counter runs on across rows and gives 1 to 14, so neither 0 nor the border's 15 appears
    // in the ramp.
    for (int x = 1; x < w - 1; ++x) levels[y * w + x] = static_cast<uint8_t>(1 + level++ % 14);
  }
}

}  // namespace

char32_t DecodeCp932(uint16_t code) {
  const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  std::string utf8;
  size_t bad = 0;
  if (!platform::Cp932ToUtf8Strict(std::string_view(bytes, 2), &utf8, &bad)) return 0;
  return DecodeUtf8One(utf8);
}

char32_t UserDefinedGlyphSource(uint16_t code) {
  if (code == 0xF0E8) return U'\u623B';
  if (code == 0xF0E9) return U'\u308B';
  return 0;
}

// The two ranges hold 63 and 43 codes, which with the two single codes makes 108. 0x7F is left out
// because it is not a valid CP932 trail byte.
bool IsUserDefinedCode(uint16_t code) {
  return (code >= 0xF040 && code <= 0xF07E) || (code >= 0xF080 && code <= 0xF0AA) || code == 0xF0E8 || code == 0xF0E9;
}

const std::vector<uint16_t>& FontCodeSet() {
  // Built once, on the first call, so the returned reference stays valid and the glyph indices do
  // not change during a run.
  static const std::vector<uint16_t> codes = [] {
    std::vector<uint16_t> out;
    for (uint32_t c = 0x8140; c <= 0xFCFC; ++c) {
      const auto code = static_cast<uint16_t>(c);
      bool standard = false;
      for (const Range& r : kStandardRanges) standard = standard || (code >= r.lo && code <= r.hi);
      if (standard) {
        const char32_t u = DecodeCp932(code);
        // This also drops the values inside a range that are no CP932 code, since DecodeCp932
        // gives 0 for them.
        if (u != 0 && !(u >= 0xE000 && u <= 0xF8FF)) out.push_back(code);
      } else if (IsUserDefinedCode(code)) {
        out.push_back(code);
      }
    }
    return out;
  }();
  return codes;
}

// Skips 0x80 to 0x9F: index 95 gives 0x7F, 96 gives 0xA0 and 185 gives 0xF9.
uint8_t SingleGlyphByte(int index) { return static_cast<uint8_t>(index < 96 ? 0x20 + index : 0x40 + index); }

std::string WriteFontImage(const GlyphSource& source, bool user_glyphs) {
  const std::vector<uint16_t>& codes = FontCodeSet();
  std::string out(kFontFileSize, '\0');
  const auto n = static_cast<uint32_t>(codes.size());
  // The count and the codes after it are stored low byte first; code i starts at offset 4 + 2 * i.
  for (int b = 0; b < 4; ++b) out[static_cast<size_t>(b)] = static_cast<char>(n >> (8 * b));
  for (size_t i = 0; i < codes.size(); ++i) {
    out[4 + 2 * i] = static_cast<char>(codes[i] & 0xFF);
    out[5 + 2 * i] = static_cast<char>(codes[i] >> 8);
  }
  std::vector<uint8_t> levels(64 * 64);
  for (int kind = 0; kind < 3; ++kind) {
    const int h = kFontCellHeights[static_cast<size_t>(kind)];
    for (int i = 0; i < static_cast<int>(kFontSingleGlyphCount); ++i) {
      // The buffer is reused and a source may leave pixels untouched, so without clearing, the
      // previous glyph would show through.
      std::fill(levels.begin(), levels.end(), 0);
      source(kind, false, i, SingleGlyphByte(i), levels.data());
      PutLevels(out, kFontSingleBlock[static_cast<size_t>(kind)] + static_cast<size_t>(i) * FontSingleGlyphBytes(kind),
                levels.data(), h / 2, h);
    }
    for (size_t i = 0; i < codes.size(); ++i) {
      std::fill(levels.begin(), levels.end(), 0);
      // An undrawn code still has its cleared cell written, so glyph i keeps its place in the
      // block.
      const bool drawn = !IsUserDefinedCode(codes[i]) || (user_glyphs && UserDefinedGlyphSource(codes[i]) != 0);
      if (drawn) source(kind, true, static_cast<int>(i), codes[i], levels.data());
      PutLevels(out, kFontDoubleBlock[static_cast<size_t>(kind)] + i * FontDoubleGlyphBytes(kind), levels.data(), h, h);
    }
  }
  return out;
}

std::string MakePatternFont() {
  return WriteFontImage([](int kind, bool double_byte, int index, uint16_t, uint8_t* levels) {
    PatternGlyph(kind, double_byte, index, levels);
  });
}

// The kind and double_byte arguments set the cell size, while the values in the result are read
// from the glyph. ok needs both to agree, because the expected pattern is built from the
// arguments. A null glyph or a kind outside 0 to 2 returns the defaults, with index -1 and ok
// false.
PatternInfo DecodePatternGlyph(const uint8_t* glyph, int kind, bool double_byte) {
  PatternInfo info;
  if (glyph == nullptr || kind < 0 || kind > 2) return info;
  const int h = kFontCellHeights[static_cast<size_t>(kind)];
  const int w = double_byte ? h : h / 2;
  info.index = 0;
  for (int k = 0; k < 4; ++k) info.index = info.index << 4 | GlyphLevel(glyph, w, 1 + k, 1);
  info.kind = GlyphLevel(glyph, w, 5, 1) - 1;
  info.double_byte = GlyphLevel(glyph, w, 6, 1) == 2;
  std::vector<uint8_t> expected(static_cast<size_t>(w * h));
  PatternGlyph(kind, double_byte, info.index, expected.data());
  info.ok = true;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      info.ok = info.ok && GlyphLevel(glyph, w, x, y) == expected[static_cast<size_t>(y * w + x)];
  }
  return info;
}

}  // namespace mkfont
