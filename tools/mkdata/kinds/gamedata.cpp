// The game data of the sample tree: scenario 0 and the tuning constants
// (install/Scenario/Scenario0.dat, install/AdjustParam/AdjustParam.dat), and
// with --fuzz-seeds the seeds of the game data's fuzz targets.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/gamedata/fuzz_seed_inputs.h"
#include "tools/gamedata/sample_content.h"
#include "tools/mkdata/producer.h"

namespace {

// Both install files come before any seed; the first failure returns false without undoing the
// writes already made.
bool WriteGameData(mkdata::Context& ctx) {
  const gamedata_tools::ScenarioWriter scenario = gamedata_tools::SampleScenario();
  if (!scenario.error().empty()) {
    std::fprintf(stderr, "mkdata: Scenario0.dat: %s\n", scenario.error().c_str());
    return false;
  }
  std::string error;
  // Packing has an error string of its own, checked apart from the scenario's; nothing is written
  // until both are empty.
  const std::string bytes = datafiles::ChunkContainerBytes(scenario.Chunks(), &error);
  if (!error.empty()) {
    std::fprintf(stderr, "mkdata: Scenario0.dat: %s\n", error.c_str());
    return false;
  }
  if (!ctx.WriteInstallFile("Scenario/Scenario0.dat", bytes)) return false;
  if (!ctx.WriteInstallFile("AdjustParam/AdjustParam.dat",
                            gamedata_tools::AdjustParamFileBytes(gamedata_tools::SampleAdjustParamValues()))) {
    return false;
  }
  if (ctx.fuzz_seeds_dir().empty()) return true;
  for (const gamedata_tools::FuzzSeedSet& set : gamedata_tools::GameDataFuzzSeeds()) {
    const std::string dir = ctx.fuzz_seeds_dir() + "/" + set.target;
    std::error_code ec;
    // Clears an earlier run's seeds, which would linger when a set shrinks or a label changes; a
    // folder not there yet is no error.
    std::filesystem::remove_all(dir, ec);
    int n = 0;
    for (const auto& [label, seed] : set.seeds) {
      char name[96];
      // The running number keeps names distinct when labels repeat, as in 000-x and 001-x; a name
      // is cut at 95 characters.
      std::snprintf(name, sizeof(name), "%03d-%s", n++, label.c_str());
      if (!ctx.WriteFile(dir + "/" + name, seed)) return false;
    }
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("gamedata", 300, WriteGameData);
