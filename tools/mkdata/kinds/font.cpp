// font/F_FONTJ.ovx, rendered from IPAGothic (fonts-ipafont-gothic) through
// the mkfont libraries and checked with the program's own font check. A
// missing font file fails the run and leaves the previous tree in place.
#include <cstdio>
#include <filesystem>
#include <string>

#include "graphics/text/font.h"
#include "tools/mkdata/producer.h"
#include "tools/mkfont/freetype_font.h"

namespace {

namespace fs = std::filesystem;

// Seeds of fuzz_font_header: the header and code table of the real image.
bool WriteSeeds(mkdata::Context& ctx, const std::string& image) {
  if (ctx.fuzz_seeds_dir().empty()) return true;
  const std::string dir = ctx.fuzz_seeds_dir() + "/fuzz_font_header";
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ctx.WriteFile(dir + "/ipagothic-header", image.substr(0, 4 + 2 * kFontCodeCount));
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
