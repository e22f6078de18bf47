// Banner pictures: any bytes as the banner pictures container, drawn into
// the banners of the three wave styles with a character; every banner made
// keeps to its base picture's size, and a refused container says why.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "battle/presentation/figures/unit_banners.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/battle/unitpics.h"

ORVEX_FUZZ_SEEDS {
  const std::string banners = battle_tools::BannerImages();
  std::string huge = banners;
  huge.replace(4, 8, std::string("\x01\x10\x00\x00\x00\x10\x00\x00", 8));
  return {banners, banners.substr(0, banners.size() / 2), huge, std::string(4, '\xFF'), std::string()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  battle::BannerPictures pictures;
  std::string error;
  if (!battle::ParseBannerPictures(data, size, &pictures, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  battle::PartImage ink;
  ink.width = ink.height = battle::kBannerScratchSide;
  ink.pixels.assign(static_cast<std::size_t>(ink.width) * ink.height, 0x80FFFFFFu);
  for (int32_t style = 0; style < battle::kBannerStyles; ++style) {
    const battle::PartImage& base = pictures.base(style);
    // Large pictures are read, not drawn: the drawing is per pixel.
    if (int64_t{base.width} * base.height > 512 * 512) continue;
    const battle::UnitBannerEntry entry{0xFF2828E8u, 0xFFB3B3B3u, style, {}};
    const battle::PartImage full = battle::DrawBannerImage(pictures, entry, &ink);
    if (full.width != base.width || full.height != base.height ||
        full.pixels.size() != static_cast<std::size_t>(full.width) * full.height)
      std::abort();
    const battle::PartImage small = battle::ThreeQuarterBanner(full);
    if (small.width != std::max(1, 3 * full.width / 4) || small.height != std::max(1, 3 * full.height / 4))
      std::abort();
  }
  return 0;
}
