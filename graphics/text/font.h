// The bitmap font: one pre-rendered file "font/F_FONTJ.ovx" in the install
// folder with 16-level glyphs in three sizes, read once into a static
// buffer. Layout (little-endian, fixed size):
//   0       u32 N (7832)
//   4       u16 codes[N], Shift-JIS codes (lead byte high), strictly ascending
//   then for each size kind c = 20, 24, 64: 186 single-byte glyphs of
//   c/2 x c pixels, then N double-byte glyphs of c x c pixels.
// A glyph is 4 bits per pixel, rows top to bottom, the low nibble the left
// pixel; a nibble is a coverage level 0..15.
//
// A character code carries the character's first byte in its low 8 bits
// and the second byte (or 0) in the high 8 bits: a single byte b is b * 256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kFontCodeCount = 7832;
inline constexpr uint32_t kFontSingleGlyphCount = 186;
inline constexpr std::array<int, 3> kFontCellHeights = {20, 24, 64};

constexpr uint32_t FontSingleGlyphBytes(int kind) {
  return static_cast<uint32_t>(kFontCellHeights[kind] * kFontCellHeights[kind] / 4);
}
constexpr uint32_t FontDoubleGlyphBytes(int kind) {
  return static_cast<uint32_t>(kFontCellHeights[kind] * kFontCellHeights[kind] / 2);
}

inline constexpr uint32_t kFontFileSize = 0x132E83C;  // 20,113,468
// Single-byte and double-byte glyph blocks of kinds 0, 1, 2.
inline constexpr std::array<uint32_t, 3> kFontSingleBlock = {0x3D34, 0x186C9C, 0x3B403C};
inline constexpr std::array<uint32_t, 3> kFontDoubleBlock = {0x85DC, 0x18D53C, 0x3E283C};

constexpr bool FontLayoutFollowsFromTheCounts() {
  uint32_t at = 4 + 2 * kFontCodeCount;
  for (int kind = 0; kind < 3; ++kind) {
    if (kFontSingleBlock[static_cast<size_t>(kind)] != at) return false;
    at += kFontSingleGlyphCount * FontSingleGlyphBytes(kind);
    if (kFontDoubleBlock[static_cast<size_t>(kind)] != at) return false;
    at += kFontCodeCount * FontDoubleGlyphBytes(kind);
  }
  return at == kFontFileSize;
}
static_assert(FontLayoutFollowsFromTheCounts());

inline constexpr char kFontFileName[] = "font/F_FONTJ.ovx";

// The selected size of the font, pointing into the buffer.
struct FontData {
  int32_t m_kind = -1;  // 0..2; -1 before the first selection
  uint32_t m_code_count = 0;
  const uint16_t* m_p_codes = nullptr;
  const uint8_t* m_p_double_glyphs = nullptr;
  const uint8_t* m_p_single_glyphs = nullptr;
};

struct GlyphRef {
  const uint8_t* glyph = nullptr;  // null without a selected size
  int width = 0;                   // in half cells: 1 or 2
};

struct CellSize {
  int half_width = 0;
  int height = 0;
  friend bool operator==(const CellSize&, const CellSize&) = default;
};

// True for an image of exactly kFontFileSize bytes whose N is 7832 and
// whose codes are strictly ascending.
bool ValidateFontImage(const uint8_t* bytes, size_t size);

// Reads the font file from the install folder into the static buffer and
// selects size 0. A file that cannot be opened is logged by the file layer;
// one that fails ValidateFontImage logs "bad font file <path>"; either way
// the buffer is left zeroed and the font is empty (N = 0).
void LoadFontFile(FontData* font);
// Points the record at size kind 0..2 when it differs from the selected
// one; other kinds are ignored.
void SelectFontSize(FontData* font, int kind);
// Half width and height of a kind's cell; -1 means the selected kind.
// {0, 0} for any other kind.
CellSize GetFontCellSize(int kind, const FontData& font);
// The glyph of a character code in the selected size: double-byte for a
// lead byte in the low 8 bits (glyph 0 when the code is missing), else the
// single-byte glyph of the high 8 bits.
GlyphRef FindGlyph(uint16_t code, const FontData& font);
// Single-byte glyph index: 0x20..0x7F -> 0..95, 0xA0..0xF9 -> 96..185,
// anything else -> 32.
int SingleGlyphIndex(uint8_t byte);

// The static buffer (for tests and tools that inspect the loaded image).
const uint8_t* FontBuffer();
// How many times a font image was loaded into the buffer above, by either
// loader. A holder of a FontData can tell whether the one buffer still holds
// the image it loaded.
uint32_t FontImageLoads();
// Installs an image already in memory as the loaded font (validated as
// LoadFontFile does) and selects size 0. False, with the font empty, when
// the image is refused.
bool LoadFontImageForTesting(const uint8_t* bytes, size_t size, FontData* font);
