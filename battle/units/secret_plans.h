// Secret plans: applying a side's plan, its timer, and the forfeit test and
// duel lock the HUD, the units and the AI share.
#pragma once

#include <cstdint>

namespace battle {

// Makes side's plan active for `duration` ms (plans 10, 12, 14 and 15 have
// effects of their own). A plan is applied once per battle.
void ApplySecretPlan(int32_t duration, int side);
// Once per step that runs and is not paused.
void TickSecretPlans();
// 0 for a side that has already won; else 1 when its total strength is below
// tuning value 387 or the remaining time below tuning value 462.
int CanForfeit(int side);
int IsDuelLocked();
void SetDuelLock(int32_t value);

}  // namespace battle
