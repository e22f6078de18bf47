// Building font images: the code set (7724 standard codes, each one CP932
// decodes to a character outside the private-use area, in the JIS X 0208
// rows 0x8140-0x84BE, 0x889F-0x9FFC, 0xE040-0xEAA4, the NEC special
// characters 0x8740-0x879C, the NEC-selected IBM extensions 0xED40-0xEEFC
// and the IBM extensions 0xFA40-0xFC4B; plus 108 user-defined codes with
// empty glyphs), the writer of the fixed layout, and a synthetic pattern
// font for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mkfont {

inline constexpr int kStandardCodeCount = 7724;
inline constexpr int kUserDefinedCodeCount = 108;

// The 7832 double-byte codes (lead byte high), ascending.
const std::vector<uint16_t>& FontCodeSet();
bool IsUserDefinedCode(uint16_t code);
// The Unicode character CP932 decodes a double-byte code to; 0 when none.
char32_t DecodeCp932(uint16_t code);

// Levels 0..15 of one glyph, w x h row-major, to be filled by the source.
// `key` is the single byte (0x20..0xF9 by glyph index) or the double-byte
// code.
using GlyphSource = std::function<void(int kind, bool double_byte, int index, uint16_t key, uint8_t* levels)>;
// The single byte whose glyph has index i (0..185).
uint8_t SingleGlyphByte(int index);

// The whole image (20,113,468 bytes). The user-defined codes stay empty,
// except, with `user_glyphs`, the two that have a picture (below).
std::string WriteFontImage(const GlyphSource& source, bool user_glyphs = false);
// The character a user-defined code is drawn from: 戻 for F0E8 and る for
// F0E9, the two halves of the help index's "back" row; 0 for the others.
char32_t UserDefinedGlyphSource(uint16_t code);

// A fully determined font whose every glyph shows what it is: a level-15
// border, then on row 1 the index as four nibbles, kind + 1 and 1 (single)
// or 2 (double), then levels 1..14 in turn over the rest of the inside.
std::string MakePatternFont();
struct PatternInfo {
  int index = -1;
  int kind = -1;
  bool double_byte = false;
  bool ok = false;  // border and ramp as written
};
PatternInfo DecodePatternGlyph(const uint8_t* glyph, int kind, bool double_byte);

// Level of pixel (x, y) of a glyph w pixels wide.
inline int GlyphLevel(const uint8_t* glyph, int w, int x, int y) {
  const uint8_t b = glyph[y * (w / 2) + x / 2];
  return (x & 1) ? (b >> 4) : (b & 15);
}

}  // namespace mkfont
