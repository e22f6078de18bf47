// The pictures of a sample map as the battle-pictures kind stores them (the
// part images packed), built once per map, for archives of tests that
// present a battle.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tools/battle/mappics.h"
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

}  // namespace battle::test
