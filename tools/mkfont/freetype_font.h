// Renders a TrueType/OpenType font (by default the Debian package
// fonts-ipafont-gothic's IPAGothic) into the font image layout through
// FreeType: pixel sizes 20, 24 and 64, light hinting, baseline at
// round(c * ascender / (ascender - descender)), coverage quantised to 16
// levels, ink shifted back into the cell when it fits.
#pragma once

#include <string>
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

// "7832 codes: 7724 standard, 108 user-defined; 1 substituted (...)".
std::string CountsLine(const RenderReport& report);

}  // namespace mkfont
