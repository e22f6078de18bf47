// Shared set-ups of the battle tests that play whole battles on sample map 46.
#pragma once

#include <map>
#include <string>

#include "battle/setup.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/unit_data.h"

namespace battle::test {

// The online record of the pair tests: six officers a side in block 0.
inline BtlSetup PairRecord() {
  BtlSetup r;
  r.Zero();
  r.Init();
  r.m_battle_mode = 1;
  r.m_map_no = 46;
  r.m_match_seed = 321;
  r.m_hq_strength[0] = r.m_hq_strength[1] = 3000;
  for (int g = 0; g < 4; ++g) r.m_gate_durability[g] = 800;
  for (int side = 0; side < 2; ++side)
    for (int j = 0; j < 6; ++j) {
      BtlSetupOfficer& e = r.m_officers[side][0][j];
      e.m_in_use = 1;
      e.m_officer_id = side * 100 + j;
      e.m_unit_branch = e.m_routed_branch = j % 3;
      e.m_troops = 1800 - 100 * j;
      e.m_vitality_percent = 100;
      e.m_leadership = 60 + 4 * j;
      e.m_war = 58 + 6 * j + side;
      e.m_intelligence = 55;
    }
  return r;
}

// A field test with the sample battle data and map 46's archives open.
class SampleMap46Test : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    std::map<uint32_t, std::string> resources = SampleMap(46);
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    OpenArchives(resources);
  }
  void TearDown() override {
    ResetBattleData();
    FieldTest::TearDown();
  }
};

}  // namespace battle::test
