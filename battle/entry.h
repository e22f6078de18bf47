// The three ways a battle starts: an online battle from the match flow's
// record, a practice battle against the computer from the player's own deck,
// and the fixed tutorial battle. Each runs in the given world and releases
// the battle afterwards.
#pragma once

#include <cstdint>

#include "battle/result_record.h"
#include "battle/setup.h"

namespace battle {

class BattleWorld;
class BattleOnlineService;

// The practice deck (card master indexes, -1 empty) for a rank 1..30
// (ranks outside count as the nearest row).
const int32_t* PracticeDeckForRank(int rank);

// The practice record from the service's deck, plans and user record, the
// map and side 1's plan drawn with `now`. 1, or 0 when the service fails or
// no usable secret plan is owned (no battle runs then).
int BuildPracticeSetup(BattleOnlineService& service, int32_t now, BtlSetup* out);
// The fixed tutorial record.
void BuildTutorialSetup(BtlSetup* out);

// The online battle of `local_side` (0 or 1): runs it, then fills and
// reports `result`. 1 when the battle ended normally and the service
// confirmed its end, else 0.
int RunOnlineBattle(BattleWorld& world, int local_side, BtlResult* result, BtlSetup setup);
// RunBattle's answer, or 0 when no practice record could be built.
int RunPracticeBattle(BattleWorld& world);
// The battle allocator's used-block count after the release.
int RunTutorialBattle(BattleWorld& world);
// Closes the battle (when one is open) and answers the battle allocator's
// used-block count.
int ReleaseBattleMemory(BattleWorld& world);

}  // namespace battle
