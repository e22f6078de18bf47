// Shared set-ups of the battle tests that play whole battles: sample map 46
// alone, or every sample map with the battle AI's data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// The battle AI's resources as the sample tree holds them: the three
// function sets (35..37), the key-point records (46), the map flags (47),
// the tactic table (48) and matrix (49).
std::map<uint32_t, std::string> SampleAiResources();

// A field test with the sample battle data and map 46's archives open,
// with the battle AI's resources as the sample tree holds them.
class SampleMap46Test : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    std::map<uint32_t, std::string> resources = SampleMap(46);
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    for (auto& [id, bytes] : SampleAiResources()) resources[id] = bytes;
    AddResources(&resources);
    OpenArchives(resources);
  }
  void TearDown() override {
    ResetBattleData();
    FieldTest::TearDown();
  }
  // More resources for the archives (a presented battle's pictures).
  virtual void AddResources(std::map<uint32_t, std::string>*) {}
};

// The record of the battle-setups producer's sample battle `name`
// ("siege46"), or a zeroed record with a test failure.
BtlSetup SampleSetup(const std::string& name);

// A field test with the sample battle data and every sample map's archives
// open, with the battle AI's data: the sample tree's battles play here as
// battle_headless plays them.
class SampleBattlesTest : public FieldTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The lines of a trace that start with `prefix`.
std::vector<std::string> LinesOf(const std::string& text, const std::string& prefix);

// The end of a whole battle's trace (a golden of tests/battle/goldens/,
// which BattleGoldens.* play headless in battle_headless): the end line's
// step, reason and winners, and the digest of the last turn line, which is
// the battle's digest at its end (RunResult::last_digest) when that line
// is the end step's. False, with what is missing in `error`, for a trace
// without an end line or whose last turn line is not at its end.
struct TraceEnd {
  int32_t step = -1;
  int32_t reason = -1;
  int32_t winner[2] = {};
  uint64_t digest = 0;
};
bool ReadTraceEnd(const std::string& trace, TraceEnd* end, std::string* error);

}  // namespace battle::test
