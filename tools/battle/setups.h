// The sample battles: setup records and the scripts that play them with
// the headless runner (written by mkdata's battle-setups kind beside the
// install tree, and kept as the golden scripts of the battle tests).
#pragma once

#include <string>
#include <vector>

#include "battle/setup.h"

namespace battle_tools {

struct SampleBattle {
  std::string name;  // "siege46": siege46.btlsetup and siege46.bscript
  battle::BtlSetup setup;
  std::string script;
};

std::vector<SampleBattle> SampleBattles();
// The record's bytes through WriteBtlSetup.
std::string SetupFileBytes(const battle::BtlSetup& setup);

}  // namespace battle_tools
