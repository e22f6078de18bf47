/*
 * Keeps the statistics behind the result report: points for held forts and a record of deeds per
 * unit slot. A battle names the slots from its units, fort points build up step by step, and the
 * getters read the totals back by side and index. Each side has 16 slots in a row, side 0 at 0..15
 * and side 1 at 16..31; the table's last four records lie outside that scheme and are reached only
 * by their plain slot number. WriteState dumps the whole table as simulation state.
 */
#include "battle/tallies.h"

#include "battle/digest.h"
#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/units/setup_officer.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"

namespace battle {

void ResetBattleTallies(BattleTallies* t) { *t = BattleTallies(); }

void NameTallySlots(BattleTallies* t, const CUnitManager& units) {
  // Bounded by both the unit manager's slots and the table's, so neither array is overrun if the
  // two sizes differ.
  for (int slot = 0; slot < kUnitSlots && slot < kTallySlots; ++slot) {
    const CUnitFormation* u = units.GetUnit(slot);
    // A slot without a unit or setup entry keeps the officer id it already had.
    if (u != nullptr && u->m_officer != nullptr) t->units[slot].officer = u->m_officer->m_officer_id;
  }
}

void AddFortPoints(BattleTallies* t, const CBtlObjManager& objects) {
  for (int i = 0; i < kFortSlots; ++i) {
    const CBtlObjFort* fort = objects.forts[i];
    if (fort == nullptr) continue;
    const int side = fort->GetSide();
    // A fort held by neither side adds to no one, so it does not count in the total that
    // GetFortShare divides by.
    if (side == 0 || side == 1) t->fort_points[i][side] += 100;
  }
}

int32_t GetFortShare(const BattleTallies& t, int side) {
  if (side < 0 || side > 1) return 0;
  // 64-bit sums, because the multiplication by 100 below could overflow 32 bits in a long battle.
  int64_t sums[2] = {0, 0};
  for (const auto& fort : t.fort_points) {
    sums[0] += fort[0];
    sums[1] += fort[1];
  }
  const int64_t total = sums[0] + sums[1];
  if (total == 0) return 0;
  // The division rounds down, so the two shares may not add up to 100: sums of 200 and 100 give 66
  // and 33.
  return static_cast<int32_t>(sums[side] * 100 / total);
}

TallyRecord* GetTallySlot(BattleTallies* t, int side, int index) {
  if (side < 0 || side > 1 || index < 0 || index >= kTallySlotsPerSide) return nullptr;
  // Side 1, index 3 is slot 19.
  return &t->units[side * kTallySlotsPerSide + index];
}

namespace {
const TallyRecord* Slot(const BattleTallies& t, int side, int index) {
  // The cast lets the const getters share the range check above; the result is const again, so
  // nothing is written through it.
  return GetTallySlot(const_cast<BattleTallies*>(&t), side, index);
}
}  // namespace

int32_t GetTallyOfficer(const BattleTallies& t, int side, int index) {
  const TallyRecord* r = Slot(t, side, index);
  // -1 is also the start value of an unnamed slot, so a bad index and an unnamed slot look alike.
  return r != nullptr ? r->officer : -1;
}
int32_t GetTallyDamageDealt(const BattleTallies& t, int side, int index) {
  const TallyRecord* r = Slot(t, side, index);
  return r != nullptr ? r->damage_dealt : 0;
}
int32_t GetTallyUnitsBroken(const BattleTallies& t, int side, int index) {
  const TallyRecord* r = Slot(t, side, index);
  return r != nullptr ? r->units_broken : 0;
}
int32_t GetTallyOfficersTaken(const BattleTallies& t, int side, int index) {
  const TallyRecord* r = Slot(t, side, index);
  return r != nullptr ? r->officers_taken : 0;
}
int32_t GetTallyTacticsUsed(const BattleTallies& t, int side, int index) {
  const TallyRecord* r = Slot(t, side, index);
  return r != nullptr ? r->tactics_used : 0;
}

void BattleTallies::WriteState(StateWriter& w) const {
  w.SetSection(StateSection::kSim);
  for (int i = 0; i < 6; ++i) {
    w.I32("tally.fort", i, "side0", fort_points[i][0]);
    w.I32("tally.fort", i, "side1", fort_points[i][1]);
  }
  auto record = [&w](const char* group, int i, const TallyRecord& r) {
    w.I32(group, i, "officer", r.officer);
    w.I32(group, i, "damage", r.damage_dealt);
    w.U32(group, i, "broken", r.units_broken);
    w.U32(group, i, "taken", r.officers_taken);
    w.U32(group, i, "tactics", r.tactics_used);
  };
  for (int i = 0; i < 2; ++i) record("tally.hq", i, headquarters[i]);
  // Covers all 36 records, including the four that the side and index getters cannot reach.
  for (int i = 0; i < kTallySlots; ++i) record("tally.unit", i, units[i]);
  w.I32("tally", -1, "gate_broken_announced", gate_broken_announced);
  w.I32("tally", -1, "general_retreat", general_retreat);
}

}  // namespace battle
