// Renders a TrueType/OpenType font (by default the Debian package
// fonts-ipafont-gothic's IPAGothic) into the font image layout through
// FreeType: pixel sizes 20, 24 and 64, light hinting, baseline at
// round(c * ascender / (ascender - descender)), coverage quantised to 16
// levels, ink shifted back into the cell when it fits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mkfont {

inline constexpr char kDefaultTtf[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

struct RenderReport {
  int standard = 0;
  int user_defined = 0;
  std::vector<std::string> substitutions;  // "0x8794 U+2211 -> U+03A3"
  int baselines[3] = {0, 0, 0};
};

// False with *error set ("font not found: PATH (install fonts-ipafont-gothic)"
// for a missing file).
bool RenderFontImage(const std::string& ttf_path, std::string* image, RenderReport* report, std::string* error);

// A line of CP932 text rendered at `pixel_size` through the font:
// coverage 0..255 a pixel, w x h row-major, the line's box (advance
// widths, ascender to descender).
struct TextCoverage {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> levels;
};
// False with *error set for an unreadable font or a text with a character
// the font lacks.
bool RenderTextLine(const std::string& ttf_path, std::string_view cp932, int pixel_size, TextCoverage* out,
                    std::string* error);

// "7832 codes: 7724 standard, 108 user-defined; 1 substituted (...)".
std::string CountsLine(const RenderReport& report);

}  // namespace mkfont
