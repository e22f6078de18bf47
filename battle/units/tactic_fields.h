// The tactic and troop-branch record fields the units read, through the
// game data's field accessors.
#pragma once

#include <cstdint>

#include "data/gamedata/game_data.h"

namespace battle {

// Tactic effect bits (word at byte 112).
inline constexpr uint32_t kEffectConfuses = 0x800000;
inline constexpr uint32_t kEffectCures = 0x1000000;
inline constexpr uint32_t kEffectConceals = 0x2000000;
inline constexpr uint32_t kEffectLures = 0x4000000;

int32_t TacticId(const CTactics* t);
int32_t TacticCost(const CTactics* t);
int32_t TacticRangeType(const CTactics* t);
int32_t TacticRange(const CTactics* t);
// L (bits 21..28 of byte 92) for k = 0; the signed bytes 96..105 (S, I, P,
// A, D, F, G, R, W, T) for k = 1..10.
int32_t TacticBonus(const CTactics* t, int k);
int32_t TacticPower(const CTactics* t);
int32_t TacticValueBase(const CTactics* t);
uint32_t TacticEffectBits(const CTactics* t);
int32_t TacticSpecialLevel(const CTactics* t);
int32_t TacticAppliesTo(const CTactics* t, int unit_type);
int32_t TacticPerStep(const CTactics* t);

// Troop-branch fields Pa..Pq.
struct BranchValues {
  int32_t pa = 0, pb = 0, pc = 0, pd = 0, pv = 0, pr = 0, po = 0, pi = 0, pq = 0;
};
BranchValues ReadBranchValues(const CHeika* h);

}  // namespace battle
