/*
 * Reads single fields out of the raw tactic and troop-branch records for the unit code. Each
 * accessor fetches a bit field, a byte or a little-endian word at a fixed offset on every call and
 * caches nothing.
 */
#include "battle/units/tactic_fields.h"

#include "data/gamedata/record_fields.h"

namespace battle {

namespace {

using gamedata::Bits;

const uint8_t* Raw(const CTactics* t) { return t->record(); }

// The cast gives a stored 0xFF as -1.
int32_t SignedByte(const uint8_t* r, int offset) { return static_cast<int8_t>(r[offset]); }

}  // namespace

int32_t TacticId(const CTactics* t) { return SignedByte(Raw(t), 0); }
int32_t TacticCost(const CTactics* t) { return Bits<80, 0, 8, true>::Get(Raw(t)); }
int32_t TacticRangeType(const CTactics* t) { return Bits<80, 9, 11, true>::Get(Raw(t)); }
int32_t TacticRange(const CTactics* t) { return static_cast<int32_t>(gamedata::LoadLe32(Raw(t) + 88)); }
// k must lie in 0..10; k = 1 reads byte 96 and k = 10 byte 105, just before the power byte.
int32_t TacticBonus(const CTactics* t, int k) {
  if (k == 0) return Bits<92, 21, 28, true>::Get(Raw(t));
  return SignedByte(Raw(t), 95 + k);
}
int32_t TacticPower(const CTactics* t) { return SignedByte(Raw(t), 106); }
int32_t TacticValueBase(const CTactics* t) { return Bits<108, 0, 19, true>::Get(Raw(t)); }
// The mask keeps bits 22 to 26, clear of the special level in bits 27 to 29.
uint32_t TacticEffectBits(const CTactics* t) { return gamedata::LoadLe32(Raw(t) + 112) & 0x7C00000u; }
int32_t TacticSpecialLevel(const CTactics* t) { return Bits<112, 27, 29, true>::Get(Raw(t)); }
// One word per unit type: type 2 reads byte 124.
int32_t TacticAppliesTo(const CTactics* t, int unit_type) {
  if (unit_type < 0 || unit_type >= 5) return 0;
  return static_cast<int32_t>(gamedata::LoadLe32(Raw(t) + 116 + 4 * unit_type));
}
int32_t TacticPerStep(const CTactics* t) { return Raw(t)[136]; }

BranchValues ReadBranchValues(const CHeika* h) {
  BranchValues v;
  if (h == nullptr) return v;
  const uint8_t* r = h->record();
  v.pa = Bits<24, 0, 10, true>::Get(r);
  v.pb = Bits<24, 11, 21, true>::Get(r);
  v.pc = Bits<28, 0, 10, true>::Get(r);
  v.pd = Bits<28, 11, 21, true>::Get(r);
  v.pv = Bits<28, 22, 29, true>::Get(r);
  v.pr = static_cast<int8_t>(r[32]);
  v.po = Bits<32, 8, 25, true>::Get(r);
  v.pi = Bits<36, 0, 17, true>::Get(r);
  v.pq = Bits<40, 0, 17, true>::Get(r);
  return v;
}

}  // namespace battle
