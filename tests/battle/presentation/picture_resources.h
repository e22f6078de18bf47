// The pictures of a sample map as the battle-pictures kind stores them (the
// part images packed), built once per map, for archives of tests that
// present a battle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "data/resources/resource_cache.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/image_group_table.h"
#include "tests/data/resources/resource_test_support.h"
#include "tools/battle/mappics.h"
#include "ui/sprites/anime.h"
#include "tools/battle/unitpics.h"
#include "tools/mkdata/gen/image_group_parts.h"
#include "tools/mkdata/gen/sprite_art.h"
#include "tools/mkdata/writers/lz_packer.h"

namespace battle::test {

inline const std::map<uint32_t, std::string>& PictureResources(int32_t map) {
  static std::map<int32_t, std::map<uint32_t, std::string>> cache;
  auto it = cache.find(map);
  if (it == cache.end()) {
    uint32_t packed_id = 0;
    std::map<uint32_t, std::string> out =
        battle_tools::WritePictureResources(map, *battle_tools::FindLayout(map), &packed_id);
    std::string packed;
    mkdata::PackResourceLz(out.at(packed_id), &packed);
    out[packed_id] = std::move(packed);
    it = cache.emplace(map, std::move(out)).first;
  }
  return it->second;
}

// The battle's unit images as the battle-unit-images kind stores them (the
// markers of resource 4 as read, the banner images packed) and image group
// 136 (the units' parts) as the image-groups kind packs it, with the banner
// waves 215..217 and the unit animation bank of the unit-animations kind.
inline const std::map<uint32_t, std::string>& UnitImageResources() {
  static const std::map<uint32_t, std::string> all = [] {
    uint32_t packed_id = 0;
    std::map<uint32_t, std::string> out = battle_tools::WriteUnitImageResources(&packed_id);
    std::string packed;
    mkdata::PackResourceLz(out.at(packed_id), &packed);
    out[packed_id] = std::move(packed);
    std::string group;
    mkdata::PackResourceLz(mkdata::BuildImageGroupArchive(136).value_or(""), &group);
    out[static_cast<uint32_t>(ImageGroupTable[136].resource_id)] = std::move(group);
    for (uint32_t wave = 215; wave <= 217; ++wave) out[wave] = mkdata::UnitAnimeResource(static_cast<int>(wave));
    // The unit animation bank: the sheets of sets 0..5 (packed) and their
    // definitions 22..27.
    for (int set = 0; set < kUnitSetCount; ++set) {
      std::string sheet;
      mkdata::PackResourceLz(mkdata::UnitSheetResource(set), &sheet);
      out[static_cast<uint32_t>(kUnitSheetResource + set)] = std::move(sheet);
      out[static_cast<uint32_t>(UnitAnimeResource(set))] = mkdata::UnitAnimeResource(UnitAnimeResource(set));
    }
    return out;
  }();
  return all;
}

// What the unit markers load image group 136 with: the resource cache's
// and the image atlas's pools at the program's sizes (pool 3 unpacks the
// group, pool 4 holds its sheets), the cache and the atlas. Start once the
// archives are open; Stop before they close.
class UnitPartsRuntime {
 public:
  bool Start() { return CreateResourceCache() == 1 && CreateImagePartAtlas() == 1; }
  // The cache made anew over archives opened again.
  bool Restart() {
    ReleaseResourceCacheForTesting();
    return CreateResourceCache() == 1;
  }
  void Stop() {
    ReleaseImagePartAtlasForTesting();
    ReleaseResourceCacheForTesting();
  }

 private:
  orvex::test::ScopedPool pool2_{g_memory_pool2, static_cast<std::size_t>(kMemoryPoolSizes[1])};
  orvex::test::ScopedPool pool3_{g_memory_pool3, static_cast<std::size_t>(kMemoryPoolSizes[2])};
  orvex::test::ScopedPool pool4_{g_memory_pool4, static_cast<std::size_t>(kMemoryPoolSizes[3])};
};

}  // namespace battle::test
