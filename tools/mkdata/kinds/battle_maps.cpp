// The battle maps of the sample tree: the battle-state resources of every
// registered map layout (facing table, inverse grids, part files, height
// files, mesh layers, terrain files and region tables), stored unpacked at
// the ids the battle reads them from; with --fuzz-seeds also the seeds of
// the battle field's fuzz targets.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/battle/mapgen.h"
#include "tools/mkdata/producer.h"

namespace {

bool WriteSeeds(mkdata::Context& ctx, const std::string& target, const std::map<std::string, std::string>& seeds) {
  const std::string dir = ctx.fuzz_seeds_dir() + "/" + target;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  for (const auto& [name, bytes] : seeds) {
    if (!ctx.WriteFile(dir + "/" + name, bytes)) return false;
  }
  return true;
}

bool WriteBattleMaps(mkdata::Context& ctx) {
  std::map<uint32_t, std::string> all;
  for (int32_t map : battle_tools::LayoutMaps()) {
    for (auto& [id, bytes] : battle_tools::WriteMapResources(map, *battle_tools::FindLayout(map))) {
      all[id] = std::move(bytes);
    }
  }
  // The castle's region table seeds the region fuzz target.
  const std::string castle_regions = ctx.fuzz_seeds_dir().empty() ? std::string() : all.at(88);
  for (auto& [id, bytes] : all) {
    if (!ctx.ClaimResource(id, std::move(bytes), /*packed=*/false)) return false;
  }
  if (ctx.fuzz_seeds_dir().empty()) return true;
  const battle_tools::MapLayout& castle = *battle_tools::FindLayout(46);
  const battle_tools::MapLayout& valley = *battle_tools::FindLayout(47);
  return WriteSeeds(ctx, "fuzz_part_file",
                    {{"000-castle", battle_tools::PartFile(castle)}, {"001-valley", battle_tools::PartFile(valley)}}) &&
         WriteSeeds(ctx, "fuzz_terrain_file", {{"000-castle", battle_tools::TerrainFile(castle)}}) &&
         // The mesh target's first byte picks the resource the rest replaces
         // (layers 0..2, 3 the height file, 4 the inverse grid).
         WriteSeeds(ctx, "fuzz_mesh_and_grids",
                    {{"000-mesh", std::string(1, '\1') + battle_tools::MeshFile(1)},
                     {"001-height", std::string(1, '\3') + battle_tools::HeightFile(castle)},
                     {"002-inverse", std::string(1, '\4') + battle_tools::InverseGridFile()}}) &&
         WriteSeeds(ctx, "fuzz_region_table", {{"000-castle", castle_regions}});
}

}  // namespace

ORVEX_MKDATA_PRODUCER("battle-maps", 405, WriteBattleMaps);
