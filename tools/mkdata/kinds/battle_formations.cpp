// The formation tables of the battle units: resource 7 (grids) and
// resource 8 (soldier counts), stored unpacked.
#include <cstdio>

#include "tools/battle/formations.h"
#include "tools/mkdata/producer.h"

namespace {

bool WriteFormations(mkdata::Context& ctx) {
  const std::string problem = battle_tools::CheckFormationTables();
  if (!problem.empty()) {
    std::fprintf(stderr, "battle-formations: %s\n", problem.c_str());
    return false;
  }
  return ctx.ClaimResource(7, battle_tools::FormationGridResource(), /*packed=*/false) &&
         ctx.ClaimResource(8, battle_tools::SoldierCountResource(), /*packed=*/false);
}

}  // namespace

ORVEX_MKDATA_PRODUCER("battle-formations", 410, WriteFormations);
