#include "battle/ai_slot.h"

namespace battle {

std::unique_ptr<BattleAi> MakeBattleAi(BattleWorld&) { return std::make_unique<AbsentBattleAi>(); }

}  // namespace battle
