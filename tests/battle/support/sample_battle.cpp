/*
 * Provides the sample battles for tests and reads the text traces of their runs.
 * SampleBattlesTest::SetUp merges map, formation and AI resources by id and opens them as
 * archives, on which a test can run a setup from SampleSetup. ReadTraceEnd uses LinesOf to pick
 * out the end line and the last turn line and accepts a trace only when the two agree.
 */
#include "tests/battle/support/sample_battle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tools/battle/ai/ai_data_writer.h"
#include "tools/battle/ai/function_set_writer.h"
#include "tools/battle/setups.h"

namespace battle::test {

std::map<uint32_t, std::string> SampleAiResources() {
  std::map<uint32_t, std::string> out;
  // Sets 0, 1 and 2 take ids 35, 36 and 37.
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
  // The failure does not stop the test, so the caller still gets a setup, zeroed throughout.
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
  // On a shared id the later group wins, so AI resources replace formation and map ones.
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

bool ReadTraceEnd(const std::string& trace, TraceEnd* end, std::string* error) {
  const std::vector<std::string> ends = LinesOf(trace, "end step ");
  const std::vector<std::string> turns = LinesOf(trace, "turn ");
  int32_t state = 0;
  // Five conversions must succeed; `state` is read only to check the line's full form. The values
  // go straight into *end, so a false return may leave it partly filled.
  if (ends.size() != 1 || std::sscanf(ends[0].c_str(), "end step %d reason %d winner %d,%d end_state %d", &end->step,
                                      &end->reason, &end->winner[0], &end->winner[1], &state) != 5) {
    *error = "no single end line";
    return false;
  }
  int32_t turn = 0, step = 0;
  unsigned checksum = 0;
  unsigned long long digest = 0;
  if (turns.empty() ||
      std::sscanf(turns.back().c_str(), "turn %d step %d cs 0x%x dg 0x%llx", &turn, &step, &checksum, &digest) != 4) {
    *error = "no turn line with a digest";
    return false;
  }
  // The digest counts as final only if its turn line is at the end step: a last turn at step 90
  // with the end at 100 is refused.
  if (step != end->step) {
    *error = "the last turn line is at step " + std::to_string(step) + ", the end at " + std::to_string(end->step);
    return false;
  }
  end->digest = digest;
  return true;
}

}  // namespace battle::test
