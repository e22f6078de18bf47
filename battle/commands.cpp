#include "battle/commands.h"

#include "battle/world.h"

namespace battle {

BtlCommand* IssueBattleCommand(int32_t type, const int32_t* params, int count, int side, int immediate) {
  BattleWorld* world = CurrentWorld();
  const BattleState& s = world->state();
  IssuedCommand entry;
  entry.command.m_type = type;
  entry.command.m_tick = s.m_turn;
  if (s.m_paused != 0 && !IsOnlineBattle(s)) entry.command.m_tick |= kCommandPausedBit;
  for (int i = 0; i < count && i < 3; ++i) entry.command.m_param[i] = params[i];
  entry.side = side;
  entry.immediate = immediate;
  world->issued_commands().push_back(entry);
  return &world->issued_commands().back().command;
}

// The command stores come with their handlers; until then a phase runs
// nothing.
void RunCommandPhase(int) {}

}  // namespace battle
