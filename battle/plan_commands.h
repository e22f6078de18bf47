// The player's tactic and secret-plan triggers: each issues its battle
// command for the side, into the immediate store while the battle is
// paused.
#pragma once

#include "battle/commands.h"

namespace battle {

class CUnitFormation;

// Command 9 with the unit's slot for the unit's side; the command window
// shows the tactic as used (state bit 0x20 instead of 0x10) and the tactic
// advice runs. The issued command, or null when refused.
BtlCommand* IssueTacticCommand(CUnitFormation* unit);
// Command 10 with (side, plan) for the local side, unless its plan is used
// or absent, or the other side's active plan is 10. The issued command, or
// null.
BtlCommand* IssueSecretPlanCommand();

inline constexpr uint64_t kStateFlagTacticReady = 0x10;
inline constexpr uint64_t kStateFlagTacticIssued = 0x20;
inline constexpr int32_t kPlanBlocksOpponent = 10;

}  // namespace battle
