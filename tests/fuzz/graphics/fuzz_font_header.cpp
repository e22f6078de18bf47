// The font check on arbitrary headers: the input replaces the count and
// code table at the start of one valid in-memory image (the pattern font).
// The loader either refuses it (and the font is empty) or accepts it, and
// then every glyph FindGlyph returns lies inside the buffer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/text/font.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/mkdata/gen/det_random.h"
#include "tools/mkfont/font_image.h"

namespace {

constexpr size_t kHeaderBytes = 4 + 2 * kFontCodeCount;

std::string& Image() {
  static std::string image = mkfont::MakePatternFont();
  return image;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  const std::string header = Image().substr(0, kHeaderBytes);
  std::string descending = header;
  std::swap(descending[4], descending[6]);
  std::string short_count = header;
  short_count[0] = static_cast<char>(0x97);
  return {header, descending, short_count, std::string(8, '\xFF')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string& image = Image();
  const std::string saved = image.substr(0, kHeaderBytes);
  if (size > 0) std::memcpy(image.data(), data, std::min(size, kHeaderBytes));
  FontData font;
  const bool accepted = LoadFontImageForTesting(reinterpret_cast<const uint8_t*>(image.data()), image.size(), &font);
  std::memcpy(image.data(), saved.data(), kHeaderBytes);
  FUZZ_CHECK(accepted == (font.m_code_count == kFontCodeCount));
  const uint8_t* begin = FontBuffer();
  const uint8_t* end = begin + kFontFileSize;
  mkdata::DetRandom random(size);
  for (int kind = 0; kind < 3; ++kind) {
    SelectFontSize(&font, kind);
    for (int i = 0; i < 64; ++i) {
      const auto code = static_cast<uint16_t>(random.Next32());
      const GlyphRef g = FindGlyph(code, font);
      const size_t bytes = g.width == 2 ? FontDoubleGlyphBytes(kind) : FontSingleGlyphBytes(kind);
      FUZZ_CHECK(g.glyph >= begin && g.glyph + bytes <= end);
    }
  }
  return 0;
}
