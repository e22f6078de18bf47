// The sample battles: each battle's setup record (.btlsetup, written
// through WriteBtlSetup) and its script (.bscript) for battle_headless, in
// <out>/battle/, beside the install tree and not part of it; with
// --fuzz-seeds also the seeds of the setup codec's, the script parser's and
// the lockstep packet's fuzz targets.
#include <filesystem>
#include <string>

#include "tools/battle/setups.h"
#include "tools/mkdata/producer.h"

namespace {

bool WriteBattleSetups(mkdata::Context& ctx) {
  const std::string dir = ctx.battle_dir();
  for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles()) {
    if ((b.record && !ctx.WriteFile(dir + "/" + b.name + ".btlsetup", battle_tools::SetupFileBytes(b.setup))) ||
        !ctx.WriteFile(dir + "/" + b.name + ".bscript", b.script))
      return false;
  }
  if (ctx.fuzz_seeds_dir().empty()) return true;
  int n = 0;
  for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles()) {
    const std::string name = std::to_string(n++) + "-" + b.name;
    if ((b.record &&
         !ctx.WriteFile(ctx.fuzz_seeds_dir() + "/fuzz_btlsetup/" + name, battle_tools::SetupFileBytes(b.setup))) ||
        !ctx.WriteFile(ctx.fuzz_seeds_dir() + "/fuzz_battle_script/" + name, b.script))
      return false;
  }
  n = 0;
  for (const std::string& packet : battle_tools::SamplePeerPackets())
    if (!ctx.WriteFile(ctx.fuzz_seeds_dir() + "/fuzz_lockstep_packet/packet-" + std::to_string(n++), packet))
      return false;
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("battle-setups", 420, WriteBattleSetups);
