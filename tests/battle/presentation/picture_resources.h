// The pictures of a sample map as the battle-pictures kind stores them (the
// part images packed), built once per map, for archives of tests that
// present a battle.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "graphics/images/image_group_table.h"
#include "tools/battle/mappics.h"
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
// waves 215..217 of the unit-animations kind.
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
    return out;
  }();
  return all;
}

}  // namespace battle::test
