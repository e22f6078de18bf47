#include "tests/battle/support/sample_battle.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/battle/ai/ai_data_writer.h"
#include "tools/battle/ai/function_set_writer.h"
#include "tools/battle/setups.h"

namespace battle::test {

std::map<uint32_t, std::string> SampleAiResources() {
  std::map<uint32_t, std::string> out;
  for (int set = 0; set < 3; ++set) out[35u + static_cast<uint32_t>(set)] = battle_tools::BuildSampleFunctionSet(set);
  out[46] = battle_tools::SampleKeyPointResource();
  out[47] = battle_tools::SampleMapFlagsResource();
  out[48] = battle_tools::SampleTacticAiTable();
  out[49] = battle_tools::SampleTacticMatrix();
  return out;
}

BtlSetup SampleSetup(const std::string& name) {
  for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles())
    if (b.name == name) return b.setup;
  ADD_FAILURE() << "no sample battle " << name;
  BtlSetup r;
  r.Zero();
  return r;
}

void SampleBattlesTest::SetUp() {
  FieldTest::SetUp();
  LoadSampleBattleData();
  std::map<uint32_t, std::string> resources = SampleMaps();
  for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
  for (auto& [id, bytes] : SampleAiResources()) resources[id] = bytes;
  OpenArchives(resources);
}

void SampleBattlesTest::TearDown() {
  ResetBattleData();
  FieldTest::TearDown();
}

std::vector<std::string> LinesOf(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

}  // namespace battle::test
