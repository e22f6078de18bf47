// Terrain files: any bytes as the castle map's terrain file (elevations and
// cell attribute words, both versions).
#include <cstring>
#include <string>

#include "tests/fuzz/battle/field_fuzz_support.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/battle/mapgen.h"

ORVEX_FUZZ_SEEDS {
  battle_tools::MapLayout old = *battle_tools::FindLayout(46);
  old.terrain_1002 = true;
  const std::string good = battle_tools::TerrainFile(*battle_tools::FindLayout(46));
  std::string nan = good;
  const uint32_t bits = 0x7FC00000u;
  std::memcpy(&nan[16 + 4 * 300], &bits, 4);
  std::string wide = good;
  wide[8] = 2, wide[9] = 1;  // A = 258
  return {good, battle_tools::TerrainFile(old), nan, wide, good.substr(0, 100000)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  battle::fuzz::RunFieldWith(battle::fuzz::TerrainId(), std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
