// Game data and resources the battle units read: the sample scenario's
// tactics, secret plans, troop branches and technologies, the sample
// tuning values, and the formation resources 7 and 8.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace battle::test {

// Resets the game data and puts the sample battle tables and tuning values
// in place (the process-wide game data: call on the test's thread before
// any world runs).
void LoadSampleBattleData();
// Back to the constructed game data.
void ResetBattleData();

// Replaces one tuning value (after LoadSampleBattleData).
void SetTuningValue(int number, int32_t value);

// Resources 7 and 8 of the sample set.
std::map<uint32_t, std::string> FormationResources();

}  // namespace battle::test
