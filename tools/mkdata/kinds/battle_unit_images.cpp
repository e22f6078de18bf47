// The battle's unit images: the five marker images the unit manager opens
// with (resource 4, stored as read) and the banner's base flags, texture
// maps and masks (resource 218, packed). With --fuzz-seeds also the seeds
// of the banner-picture fuzz target.
#include <filesystem>

#include "tools/battle/unitpics.h"
#include "tools/mkdata/producer.h"

namespace {

bool WriteBannerImageSeeds(mkdata::Context& ctx) {
  const std::string dir = ctx.fuzz_seeds_dir() + "/fuzz_banner_images";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  const std::string banners = battle_tools::BannerImages();
  return ctx.WriteFile(dir + "/000-banners", banners) &&
         ctx.WriteFile(dir + "/001-cut", banners.substr(0, banners.size() / 2));
}

bool WriteBattleUnitImages(mkdata::Context& ctx) {
  uint32_t packed_id = 0;
  for (auto& [id, bytes] : battle_tools::WriteUnitImageResources(&packed_id)) {
    if (!ctx.ClaimResource(id, std::move(bytes), /*packed=*/id == packed_id)) return false;
  }
  return ctx.fuzz_seeds_dir().empty() || WriteBannerImageSeeds(ctx);
}

}  // namespace

ORVEX_MKDATA_PRODUCER("battle-unit-images", 407, WriteBattleUnitImages);
