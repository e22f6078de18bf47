// The battle maps' pictures: for maps 45, 46 and 47 the colour images
// (54-56), fog layers (57-59), depth images (60-62), stored unpacked as the
// battle reads them, and the packed part images (63-65); map 14's pictures
// only in the full tree (the one written with every voice), since no entry
// point of the program presents a battle there. With --fuzz-seeds also the
// seeds of the part-image fuzz target.
#include <filesystem>
#include <string>

#include "tools/battle/mappics.h"
#include "tools/mkdata/producer.h"

namespace {

bool WritePartImageSeeds(mkdata::Context& ctx) {
  const std::string dir = ctx.fuzz_seeds_dir() + "/fuzz_part_images";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  const std::string castle = battle_tools::PartImages(*battle_tools::FindLayout(46));
  const std::string field = battle_tools::PartImages(*battle_tools::FindLayout(45));
  return ctx.WriteFile(dir + "/000-castle", castle) && ctx.WriteFile(dir + "/001-field", field) &&
         ctx.WriteFile(dir + "/002-cut", castle.substr(0, castle.size() / 2));
}

bool WriteBattlePictures(mkdata::Context& ctx) {
  for (int32_t map : {45, 46, 47, 14}) {
    if (map == 14 && !ctx.all_voices()) continue;
    uint32_t packed_id = 0;
    for (auto& [id, bytes] : battle_tools::WritePictureResources(map, *battle_tools::FindLayout(map), &packed_id)) {
      if (!ctx.ClaimResource(id, std::move(bytes), /*packed=*/id == packed_id)) return false;
    }
  }
  return ctx.fuzz_seeds_dir().empty() || WritePartImageSeeds(ctx);
}

}  // namespace

ORVEX_MKDATA_PRODUCER("battle-pictures", 406, WriteBattlePictures);
