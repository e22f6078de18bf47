// font/F_FONTJ.ovx, rendered from IPAGothic (fonts-ipafont-gothic) through
// the mkfont libraries and checked with the program's own font check. A
// missing font file fails the run and leaves the previous tree in place.
#include <cstdio>
#include <filesystem>
#include <string>

#include "graphics/text/font.h"
#include "platform/sj.h"
#include "tools/mkdata/producer.h"
#include "tools/mkfont/freetype_font.h"

namespace {

namespace fs = std::filesystem;

// Seeds of fuzz_font_header (the header and code table of the real image)
// and of fuzz_text_layout.
bool WriteSeeds(mkdata::Context& ctx, const std::string& image) {
  if (ctx.fuzz_seeds_dir().empty()) return true;
  const std::string dir = ctx.fuzz_seeds_dir() + "/fuzz_font_header";
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (!ctx.WriteFile(dir + "/ipagothic-header", image.substr(0, 4 + 2 * kFontCodeCount))) return false;
  // fuzz_text_layout: six setting bytes (clip x, y, w, h; alignment,
  // direction, wrap, size and renderer bits; style), then a text.
  const std::string text_dir = ctx.fuzz_seeds_dir() + "/fuzz_text_layout";
  fs::remove_all(text_dir, ec);
  const std::string esc = "\x1b";
  const std::string paragraph = std::string("\x00\x00\x40\x30\x0a\x13", 6) + "雨は「西」へ。"_sj + "\n" + esc + "[6x" +
                                "風……"_sj + esc + "[h" + "ガパ"_sj + esc + "[z";
  const std::string column = std::string("\x04\x00\x3c\x30\x4d\x07", 6) + "\xb6\xde\xca\xdf" + "亜"_sj + esc + "[25x";
  return ctx.WriteFile(text_dir + "/paragraph", paragraph) && ctx.WriteFile(text_dir + "/column", column);
}

bool WriteFont(mkdata::Context& ctx) {
  std::string image;
  std::string error;
  mkfont::RenderReport report;
  if (!mkfont::RenderFontImage(mkfont::kDefaultTtf, &image, &report, &error)) {
    std::fprintf(stderr, "font: %s\n", error.c_str());
    return false;
  }
  if (!ValidateFontImage(reinterpret_cast<const uint8_t*>(image.data()), image.size())) {
    std::fprintf(stderr, "font: the image fails the font check\n");
    return false;
  }
  return ctx.WriteInstallFile(kFontFileName, image) && WriteSeeds(ctx, image);
}

}  // namespace

ORVEX_MKDATA_PRODUCER("font", 440, WriteFont);
