/*
 * Keeps one pointer that is never null: it starts at the absent council, and installing null
 * returns to it.
 */
#include "battle/duel_slot.h"

namespace battle {

namespace {

AbsentDuelCouncil g_absent_duel_council;
DuelCouncil* g_default_duel_council = &g_absent_duel_council;

}  // namespace

DuelCouncil* DefaultDuelCouncil() { return g_default_duel_council; }

void SetDefaultDuelCouncil(DuelCouncil* council) {
  g_default_duel_council = council != nullptr ? council : &g_absent_duel_council;
}

}  // namespace battle
