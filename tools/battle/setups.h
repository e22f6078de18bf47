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
  // The golden script under tests/battle/goldens/ that equals `script`
  // (without ".bscript"); the name when empty.
  std::string golden;
  // False for a script whose setup line builds its own record (setup
  // tutorial): no .btlsetup is written, and `setup` is unused.
  bool record = true;
};

std::vector<SampleBattle> SampleBattles();
// The record's bytes through WriteBtlSetup.
std::string SetupFileBytes(const battle::BtlSetup& setup);
// Packets world b of online46 sends: side 1's scripted commands in each
// packet whose window holds them, and a packet of turn 39 with one command
// of each kind. They close with checksum 0 (the state's own checksum needs
// a played battle), so they are samples of the format.
std::vector<std::string> SamplePeerPackets();

}  // namespace battle_tools
