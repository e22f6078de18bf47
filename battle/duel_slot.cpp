#include "battle/duel_slot.h"

namespace battle {

namespace {

AbsentDuelCouncil g_absent_duel_council;

}  // namespace

DuelCouncil* DefaultDuelCouncil() { return &g_absent_duel_council; }

}  // namespace battle
