// Seed inputs of the game data's fuzz targets, made with the writers:
//   fuzz_scenario        a keyed container read as scenario 0
//   fuzz_adjustparam     bytes read as the tuning file and as a tuning blob
//   fuzz_master_imports  i32 n, then entries for the three master imports
//   fuzz_online_imports  u8 table, i32 n, then the data of that import
// Every seed stays below 64 KiB.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gamedata_tools {

struct FuzzSeedSet {
  std::string target;
  std::vector<std::pair<std::string, std::string>> seeds;  // label, bytes
};

std::vector<FuzzSeedSet> GameDataFuzzSeeds();

// The head of the import targets' inputs.
std::string FuzzImportHead(int table, int n);

}  // namespace gamedata_tools
