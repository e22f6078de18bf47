/*
 * Starts and times out one plan per side, working on the two plan slots of the battle state.
 * ApplySecretPlan fills a side's slot and carries out at once what the plan does to that side's
 * units; TickSecretPlans then takes time off the slot until the plan ends and its concealment is
 * lifted. Units and other battle code test the plan number held in m_plan_active meanwhile.
 */
#include "battle/units/secret_plans.h"

#include <algorithm>

#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"

namespace battle {

namespace {

CUnitFormation* AsUnit(KeyedListNode* n) { return static_cast<CUnitFormation*>(n->m_ptr); }

// Plan 14: headquarters strength refills the main army's troops.
void RefillMainArmy(BattleState& st, CUnitManager& units, int side) {
  // Nine tenths of the headquarters strength may be spent: of 1000, 900.
  int32_t budget = st.m_hq_strength[side] * 9 / 10;
  const CKeyedList* main = units.GetCommanderList(side * 10);
  if (main == nullptr) return;
  CKeyedList list;
  int32_t total = 0;
  for (KeyedListNode* n = main->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    if (IsUnitWithdrawing(u) || u->m_troops == u->m_troops_max) continue;
    const int32_t deficit = u->m_troops_max - u->m_troops;
    list.Add(u, deficit, true);
    total += deficit;
  }
  // The loop below drops units from list as they fill up, so this copy keeps them for the final
  // pass over the starting troops.
  CKeyedList all;
  all.InitCopy(list);
  auto give = [](CUnitFormation* u, int32_t n) { u->m_troops = std::min(u->m_troops_max, u->m_troops + n); };
  if (budget >= total) {
    for (KeyedListNode* n = list.m_head.m_next; n != nullptr; n = n->m_next)
      AsUnit(n)->m_troops = AsUnit(n)->m_troops_max;
    ReduceHeadquartersStrength(&st, side, total);
  } else {
    // Each round gives every listed unit the deficit e of the head, which fills the head and lets
    // it be dropped, so there are at most as many rounds as units.
    while (budget > 0 && list.count() > 0) {
      list.SortByKey(true);
      const int32_t e = list.m_head.m_next->m_key;
      const int32_t n = list.count();
      if (budget < e * n) {
        list.SortByKey(false);
        ReduceHeadquartersStrength(&st, side, budget);
        // The remainder goes out one troop at a time from the head: 500 among three units short of
        // 200 each gives 167, 167 and 166.
        int32_t rest = budget % n;
        for (KeyedListNode* k = list.m_head.m_next; k != nullptr; k = k->m_next) {
          give(AsUnit(k), budget / n + (rest > 0 ? 1 : 0));
          if (rest > 0) --rest;
        }
        break;
      }
      ReduceHeadquartersStrength(&st, side, e * n);
      for (KeyedListNode* k = list.m_head.m_next; k != nullptr; k = k->m_next) {
        give(AsUnit(k), e);
        k->m_key = std::max(0, k->m_key - e);
      }
      budget -= e * n;
      list.Remove(list.m_head.m_next->m_ptr, kKeyedListAnyKey);
    }
  }
  // Sets the starting troops to the refilled number, since the last stand in
  // CUnitFormation::UpdateAbilityBits compares against them; a unit with no troops keeps its old
  // value.
  for (KeyedListNode* n = all.m_head.m_next; n != nullptr; n = n->m_next)
    if (AsUnit(n)->m_troops != 0) AsUnit(n)->m_troops_start = AsUnit(n)->m_troops;
}

}  // namespace

void ApplySecretPlan(int32_t duration, int side) {
  if (side < 0 || side > 1) return;
  BattleWorld* world = CurrentWorld();
  BattleState& st = world->state();
  SecretPlanSlot& p = st.m_plans[side];
  // A plan is applied once per battle.
  if (p.m_plan_used != 0) return;
  p.m_plan_used = 1;
  p.m_plan_active = p.m_plan;
  // A tick takes off 100 ms, so a duration of 250 ends on the third tick; m_plan_duration keeps
  // the full length.
  p.m_plan_left = p.m_plan_duration = duration;
  // Step 4: plan 10 against the player only changes the command buttons.
  if (side != GetPlayerSide(st) && p.m_plan == 10) return;
  CUnitManager& units = world->units();
  const CKeyedList* list = units.GetSideList(side);
  switch (p.m_plan) {
    case 12:
      for (KeyedListNode* n = list != nullptr ? list->m_head.m_next : nullptr; n != nullptr; n = n->m_next)
        AsUnit(n)->m_flags |= kUnitConcealed;
      break;
    case 14:
      RefillMainArmy(st, units, side);
      break;
    case 15: {
      CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
      if (hq == nullptr) break;
      for (KeyedListNode* n = list != nullptr ? list->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
        CUnitFormation* u = AsUnit(n);
        if (IsUnitWithdrawing(u)) continue;
        // Old contacts, route and target belong to the place the unit is taken from, so they go
        // before its orders are run again.
        for (int l : {kInSight, kEngaged, kMelee, kRanged, kEngagedBy}) u->m_contacts[l].Clear();
        u->ResetRoute();
        u->m_target = nullptr;
        u->PlaceAt(hq->m_centerPos, u->m_heading);
        u->m_return_point = {hq->m_centerPos.x + 1, hq->m_centerPos.y};
        u->m_flags |= kUnitReturning;
        u->m_orders.Clear();
        u->m_orders.Run(u);
      }
      if (world->ai() != nullptr) world->ai()->ResetPointFlags();
      break;
    }
    default:
      break;
  }
}

void TickSecretPlans() {
  BattleWorld* world = CurrentWorld();
  BattleState& st = world->state();
  for (int side = 0; side < 2; ++side) {
    SecretPlanSlot& p = st.m_plans[side];
    if (p.m_plan_active < 0) continue;
    p.m_plan_left -= 100;
    const CHisaku* record = GetHisaku(p.m_plan_active);
    if (record == nullptr || !record->IsValid()) return;
    if (p.m_plan_left > 0) continue;
    // Lifts what ApplySecretPlan set, except from units with skill 19, which are concealed from
    // their creation.
    if (p.m_plan_active == 12) {
      const CKeyedList* list = world->units().GetSideList(side);
      for (KeyedListNode* n = list != nullptr ? list->m_head.m_next : nullptr; n != nullptr; n = n->m_next)
        if (!AsUnit(n)->HasSkill(19)) AsUnit(n)->m_flags &= ~kUnitConcealed;
    }
    p.m_plan_active = -1;
    world->presentation()->PlaySound(119);
  }
}

int CanForfeit(int side) {
  if (side < 0 || side > 1) return 0;
  const BattleState& st = CurrentWorld()->state();
  if (st.m_winner[side] != 0) return 0;
  return st.m_total_strength[side] < GetAdjustParamValue(387) || st.m_remaining_ms < GetAdjustParamValue(462) ? 1 : 0;
}

// One lock serves both sides and lives in the slot of side 0.
int IsDuelLocked() { return CurrentWorld()->state().m_plans[0].m_duel_lock; }
void SetDuelLock(int32_t value) { CurrentWorld()->state().m_plans[0].m_duel_lock = value; }

}  // namespace battle
