// Battle commands: the 20-byte record every change a player or the battle
// AI makes goes through, and the two calls the unit update and the orders
// use. Commands are kept per world; the command stores and their sixteen
// handlers are not yet present, so the command phases have nothing to run
// and issued commands stay in the world's list for their readers.
#pragma once

#include <cstdint>

namespace battle {

enum BtlCommandType : int32_t {
  kBtlCmdNone = 0,
  kBtlCmdMove = 1,
  kBtlCmdMoveAi = 2,
  kBtlCmdAddWaypoint = 3,
  kBtlCmdStop = 4,
  kBtlCmdAttack = 5,
  kBtlCmdAttackAi = 6,
  kBtlCmdLink = 7,
  kBtlCmdGroup = 8,
  kBtlCmdTactic = 9,
  kBtlCmdSecretPlan = 10,
  kBtlCmdDuelChallenge = 11,
  kBtlCmdDuelResult = 12,
  kBtlCmdGeneralRetreat = 14,
  kBtlCmdForfeit = 15,
};

// Tick bit of a command issued while an offline battle was paused.
inline constexpr int32_t kCommandPausedBit = 0x10000000;

struct BtlCommand {
  int32_t m_type = 0;
  int32_t m_tick = 0;
  int32_t m_param[3] = {};
};
static_assert(sizeof(BtlCommand) == 20);

// Appends a command of the current world stamped with its turn (bit 28 set
// when paused offline); `immediate` as the caller gives it. Returns the
// written entry (valid until the next command is issued).
BtlCommand* IssueBattleCommand(int32_t type, const int32_t* params, int count, int side, int immediate);

// A command phase of the unit update (0 after the AI tick, 1 at the end).
void RunCommandPhase(int ignore_pause);

}  // namespace battle
