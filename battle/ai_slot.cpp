/*
 * Creates the AI driver for a world; the caller owns it.
 */
#include "battle/ai_slot.h"

#include "battle/ai/driver.h"

namespace battle {

std::unique_ptr<BattleAi> MakeBattleAi(BattleWorld& world) { return std::make_unique<ai::BattleAiDriver>(world); }

}  // namespace battle
