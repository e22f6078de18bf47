/*
 * Sets the goals, the fall-back permission and, for the waiting attacker, the targets of an
 * attacking side. The strategies override steps of the cycle run by CBtlAlgoCommon::Think:
 * objectives are collected first, then the plan is laid, and the retreat decision comes after the
 * orders have gone out. That decision lives in m_no_fall_back, which ChooseHomeObjective reads, so
 * a change made by CheckRetreat steers the planning of the next cycle. The waiting attacker keeps
 * the flag at 0 because its FallBackOutnumbered needs a home for each group it sends back.
 */
#include "battle/ai/strategies/offence.h"

#include "battle/ai/strategies/strategy_helpers.h"

#include <algorithm>

#include "battle/ai/driver.h"
#include "battle/ai/map_info.h"
#include "battle/ai/strategies/attacks.h"
#include "battle/field/field_objects.h"
#include "battle/field/terrain_grid.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/seeded_random.h"

namespace battle::ai {

namespace {

// The side's power for the retreat decision: its units' power plus the
// scaled total strength.
int32_t SidePower(int side) {
  const BattleState& st = CurrentWorld()->state();
  const CKeyedList* units = CurrentWorld()->units().GetSideList(side);
  int32_t power = 0;
  int32_t ability = 0;
  int32_t count = 0;
  for (KeyedListNode* n = units != nullptr ? units->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    const CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr) continue;
    power += GetUnitPower(u);
    // A unit without an officer adds 0 here but is still counted below, so it lowers the average:
    // 80, 60 and no officer give 140 / 3 = 46.
    ability += u->m_officer != nullptr ? u->m_officer->m_leadership : 0;
    ++count;
  }
  // A side without units passes an average of 0, which also keeps the division from running with a
  // zero count.
  return power + ScaleUnitPower(st.m_total_strength[side & 1], count > 0 ? ability / count : 0);
}

}  // namespace

// --- All-round offence ----------------------------------------------------

void CBtlAlgoOffenceAllRound::Init(int32_t map, hvgl::IMemoryAllocator* allocator) {
  CBtlAlgoCommon::Init(map, allocator);
  UseFunctionSet(1);
  // While this is 1, ChooseHomeObjective returns null, so no unit gets a place to fall back to
  // until CheckRetreat clears it.
  m_no_fall_back = 1;
}

void CBtlAlgoOffenceAllRound::CollectObjectives(int side) {
  CBtlAlgoMapInfo* info = MapInfo();
  CollectOffenceObjectives(side, info != nullptr && (side == 0 || side == 1) ? info->m_front[side] : 0, false);
}

void CBtlAlgoOffenceAllRound::CollectOffenceObjectives(int side, int32_t line, bool waiting) {
  // Both lists are emptied before the map checks, so without map data the side has no objectives
  // instead of last cycle's.
  m_objectives_a->Clear();
  m_objectives_b->Clear();
  CBtlAlgoMapInfo* info = MapInfo();
  if (info == nullptr || info->m_objects == nullptr || info->m_records == nullptr) return;
  // The line indexes line_weight below, so a value from the map data outside 0..kMapLines - 1 is
  // pulled to the nearest end.
  line = std::clamp(line, 0, kMapLines - 1);
  const bool level0 = Driver()->GetAIState().level[side & 1] == 0;
  const uint32_t own_held = side == 0 ? kPointHeldBy0 : kPointHeldBy1;
  int32_t order = 0;
  for (KeyedListNode* n = info->m_objects->m_head.m_next; n != nullptr; n = n->m_next) {
    IBtlFocusableObj* x = n->m_ptr;
    const int kind = x->GetKind();
    const int32_t k = n->m_key;
    const BtlAlgoKeyPoint* rec = k >= 0 && k < kKeyPointCount ? &info->m_records[k] : nullptr;
    const uint32_t f = rec != nullptr ? rec->flags : 0;
    // Objects skipped here do not advance `order`, while those that merely fail the record tests
    // below do. The waiting attacker leaves out headquarters and gates; the others drop points
    // with flag 0x20 only at level 0.
    if (waiting ? kind == kKindHeadQuarters || kind == kKindGate : level0 && (f & 0x20) != 0) continue;
    if (rec != nullptr) {
      const bool passes = waiting
                              ? (f & (kPointNotInSide0Scan | kPointClaimed)) == 0 && rec->line_weight[line] != 0
                              : (f & own_held) == 0 && (f & kPointNotInSide0Scan) == 0 && rec->line_weight[line] != 0;
      if (passes) {
        int32_t key = ObjectiveKey(x, f, order, k);
        int32_t index = k;
        // An own fort with flag 0x20 goes into list A only, under a fixed rank of 56 and without a
        // key point index. With order 3 the key is 56 * 65536 + 3 * 256 = 3670784, combined with
        // kNoKeyPoint. Only the low 8 bits of the order fit, so it repeats after 256 objects.
        if (kind == kKindFort && x->GetSide() == side && (f & 0x20) != 0) {
          index = kNoKeyPoint;
          key = (56 << 16) | ((order & 0xFF) << 8) | index;
        }
        m_objectives_a->Add(x, key, true);
        if (index != kNoKeyPoint) m_objectives_b->Add(x, key, true);
      }
    }
    ++order;
  }
}

// Think calls this after BuildUnitList has wiped homes, targets and routes, and before FormGroups,
// which reads the homes.
void CBtlAlgoOffenceAllRound::PlanDefence(int side) {
  StaffKeyPoints(side);
  RetreatWeakUnits(side);
  GatherAtHeadquarters(side);
  KeepReserves(side);
  DefendHeadquarters(side);
}

void CBtlAlgoOffenceAllRound::CheckRetreat(int side) {
  const BattleState& st = CurrentWorld()->state();
  // 1. The sample battlefields: always free to fall back.
  if (st.m_map_no >= 45 && st.m_map_no <= 47) {
    m_no_fall_back = 0;
    return;
  }
  // 2. The local player's own side.
  const int32_t c = side * 10;
  // A local side led by its own main commander (code side * 10, so 10 for side 1) never gets the
  // automatic permission to fall back.
  if (IsSideLocal(st, side) && (c == st.m_commander_code || c == st.m_commander_code2)) {
    m_no_fall_back = 1;
    return;
  }
  // Other sides keep the flag as it was, since side indexes the strength table below.
  if (side != 0 && side != 1) return;
  // 3.
  bool committed = false;
  const CKeyedList* own = CurrentWorld()->units().GetSideList(side);
  // One unit that is committed to a headquarters and was not sent home in this cycle is enough;
  // the loop stops at the first.
  for (KeyedListNode* n = own != nullptr ? own->m_head.m_next : nullptr; n != nullptr && !committed; n = n->m_next)
    if (const CUnitFormation* u = AsUnit(n->m_ptr))
      committed = (Ai(u).flags & (kAiCommittedHq | kAiSentHome)) == kAiCommittedHq;
  // 4 and 5.
  const int e = Enemy(side);
  const int32_t p_own = SidePower(side);
  const int32_t p_enemy = SidePower(e);
  // Both tests must hold. With strengths 1000 against 3000 an uncommitted side passes the first
  // (2000 < 3000), but a committed one does not (4000 < 3000), so it holds on until it is
  // outnumbered more than four to one. The power must also be under half the enemy's.
  const bool outmatched =
      (committed ? 4 : 2) * st.m_total_strength[side] < st.m_total_strength[e] && 2 * p_own < p_enemy;
  m_no_fall_back = outmatched ? 0 : 1;
}

// --- Breakthrough ------------------------------------------------------------

void CBtlAlgoOffenceBreakthrough::Init(int32_t map, hvgl::IMemoryAllocator* allocator) {
  CBtlAlgoOffenceAllRound::Init(map, allocator);
  CBtlAlgoMapInfo* info = MapInfo();
  // An empty route becomes null, and the units then get no route orders at all.
  m_route = info != nullptr ? UsableRoute(info->ChooseRoute(0)) : nullptr;
}

void CBtlAlgoOffenceBreakthrough::PlanDefence(int side) {
  RetreatWeakUnits(side);
  GatherAtHeadquarters(side);
  KeepReserves(side);
  // The route is set anew in each cycle because BuildUnitList clears it. Posted units are kept off
  // it. IssueOrders serves targets before routes, so a unit that also gets a target goes for the
  // target.
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next)
    if (CUnitFormation* u = AsUnit(n->m_ptr)) Ai(u).route = (Ai(u).flags & kAiPosted) != 0 ? nullptr : m_route;
  DefendHeadquarters(side);
}

// --- Converged offence ---------------------------------------------------------

void CBtlAlgoOffenceConverged::Init(int32_t map, hvgl::IMemoryAllocator* allocator) {
  CBtlAlgoOffenceAllRound::Init(map, allocator);
  BattleWorld* w = CurrentWorldOrNull();
  // Drawn once per Init and kept, so each later rating works with the same number instead of a
  // fresh draw per cycle.
  m_focus_draw = SeededRandom(0x7FFFFFFF, w != nullptr ? w->state().m_total_strength[0] : 0, 0, 0, 0);
}

void CBtlAlgoOffenceConverged::RateKeyPoints(int side) {
  KeyPointRating how;
  how.gate_term = false;
  how.every_spotted = true;
  how.focus_draw = m_focus_draw;
  RateKeyPointsWith(side, how);
}

// --- The waiting attacker --------------------------------------------------------

void CBtlAlgoOffenceWait::Init(int32_t map, hvgl::IMemoryAllocator* allocator) {
  CBtlAlgoOffenceAllRound::Init(map, allocator);
  // Must follow the base Init, which sets the flag to 1.
  m_no_fall_back = 0;
}

void CBtlAlgoOffenceWait::CollectObjectives(int side) {
  CBtlAlgoMapInfo* info = MapInfo();
  CollectOffenceObjectives(side, info != nullptr ? info->m_wait_line : 0, true);
}

void CBtlAlgoOffenceWait::CheckRetreat(int side) {
  CBtlAlgoOffenceAllRound::CheckRetreat(side);
  // Overwrites whatever the shared decision left. At 1, ChooseHomeObjective would return null and
  // FallBackOutnumbered would skip each group.
  m_no_fall_back = 0;
}

void CBtlAlgoOffenceWait::FallBackOutnumbered(CKeyedList* units, CKeyedList* enemies) {
  if (units == nullptr || units->count() == 0) return;
  // Groups are struck off this copy as they are judged, while `units` loses only the members
  // actually sent home.
  CKeyedList work(m_pool);
  work.InitCopy(*units);
  const CKeyedList* all = CurrentWorld()->units().GetAllList();
  while (work.m_head.m_next != nullptr) {
    CUnitFormation* first = AsUnit(work.m_head.m_next->m_ptr);
    if (first == nullptr) {
      work.Remove(work.m_head.m_next->m_ptr, kKeyedListAnyKey);
      continue;
    }
    // The group: the first unit and every unit of its group mask.
    CUnitFormation* members[kAiUnitSlots] = {};
    int count = 0;
    members[count++] = first;
    const uint32_t mask = Ai(first).group_mask;
    // Searches all units, not just `units`, so a group member that was left out of the list still
    // counts and can be sent home.
    for (KeyedListNode* n = all != nullptr ? all->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
      CUnitFormation* u = AsUnit(n->m_ptr);
      if (u != nullptr && u != first && ((mask >> (u->m_slot & 31)) & 1u) != 0 && count < kAiUnitSlots)
        members[count++] = u;
    }
    // Takes out the first unit along with its group, so each round shortens the copy and the loop
    // ends.
    for (int i = 0; i < count; ++i) work.Remove(members[i], kKeyedListAnyKey);
    IBtlFocusableObj* home = ChooseHomeObjective(first);
    if (home == nullptr) continue;
    CKeyedList near(m_pool);
    for (int i = 0; i < count; ++i) {
      const CUnitFormation* m = members[i];
      if ((m->m_flags & kUnitMoved) != 0) continue;
      const int32_t reach = AiRangeValue(m) * 15 / 10;
      for (KeyedListNode* e = enemies != nullptr ? enemies->m_head.m_next : nullptr; e != nullptr; e = e->m_next) {
        const CUnitFormation* v = AsUnit(e->m_ptr);
        if (v != nullptr && GetRouteDistance(m->LeaderPos(), v->LeaderPos()) < reach) near.Add(e->m_ptr, 0, false);
      }
      // Units in melee contact count whatever their route distance.
      near.AddAll(m->m_contacts[kMelee], false);
    }
    int32_t e_power = 0;
    for (KeyedListNode* e = near.m_head.m_next; e != nullptr; e = e->m_next) {
      const CUnitFormation* v = AsUnit(e->m_ptr);
      // An enemy in ranged mode weighs ten times its power.
      if (v != nullptr) e_power += GetUnitPower(v) * ((v->m_flags & kUnitRangedMode) != 0 ? 10 : 1);
    }
    int32_t group_power = 0;
    for (int i = 0; i < count; ++i) group_power += GetUnitPower(members[i]);
    // The group stays only if its power exceeds five thirds of the enemy's. Against 300 the bound
    // is 1501: a group of 500 (1500) falls back, one of 501 (1503) stays.
    if (3 * group_power >= 5 * e_power + 1) continue;
    for (int i = 0; i < count; ++i) {
      AiUnitRecord& r = Ai(members[i]);
      // A member that already has a target keeps it and stays in `units`.
      if (r.target != nullptr) continue;
      r.flags |= kAiSentHome;
      r.target = home;
      // The timer keeps the move from being replaced: after 20000 ms, IssueOrders passes the unit
      // over for 19 cycles unless RefreshTimers ends it early.
      StartTimer(members[i], 20000);
      units->Remove(members[i], kKeyedListAnyKey);
    }
  }
}

void CBtlAlgoOffenceWait::AssignTargets(CKeyedList* units, CKeyedList* /*targets*/, int /*exclusive*/,
                                        int /*unlimited*/, int side) {
  // The targets list supplies no candidates here: with exclusive set a
  // chosen target would only leave the copy of it.
  if (units == nullptr) return;
  const int32_t level = side == 0 || side == 1 ? Driver()->GetAIState().level[side] : 2;
  const CBtlObjHeadQuarters* enemy_hq = GetHeadQuarters(Enemy(side));
  const bool any_region = CBtlAlgoMapInfo::IsSpecialAiMap() != 0;
  const int32_t hq_region = enemy_hq != nullptr ? RegionAt(enemy_hq->m_centerPos) : -1;
  KeyedListNode* next = nullptr;
  for (KeyedListNode* node = units->m_head.m_next; node != nullptr; node = next) {
    // Taken before the body, which may remove the current node.
    next = node->m_next;
    CUnitFormation* u = AsUnit(node->m_ptr);
    if (u == nullptr) continue;
    AiUnitRecord& r = Ai(u);
    if ((r.flags & kAiCommittedHq) != 0) continue;
    // Multiplied in 64 bits because range * 15360 leaves 32 bits above 139810; the result is then
    // capped to the 32-bit maximum. A range of 100 gives 153600.
    const int64_t reach64 = static_cast<int64_t>(AiRangeValue(u)) * 15360 / 10;
    const int32_t reach = static_cast<int32_t>(std::min<int64_t>(reach64, 0x7FFFFFFF));
    const uint32_t avoided = AiAvoidedTypes(u, level);
    const FieldPos at = u->LeaderPos();
    CKeyedList candidates(m_pool);
    for (int list : {static_cast<int>(kEngaged), static_cast<int>(kMelee)}) {
      for (KeyedListNode* c = u->m_contacts[list].m_head.m_next; c != nullptr; c = c->m_next) {
        IBtlFocusableObj* o = c->m_ptr;
        // A contact can stand in both lists; the Find test keeps it from being rated twice.
        if (o == nullptr || o->GetKind() == kKindGate || candidates.Find(o) != nullptr) continue;
        const FieldPos p = PosOf(o);
        // Outside the special maps, contacts in the region of the enemy headquarters are left
        // alone.
        if (!any_region && RegionAt(p) == hq_region) continue;
        if (GetRouteDistance(at, p) >= reach) continue;
        const int32_t rank = o->GetKind() == kKindHeadQuarters ? 2 : 0;
        const CUnitFormation* v = AsUnit(o);
        const int32_t free =
            v != nullptr && v->m_unit_type >= 0 && v->m_unit_type < 5 && ((avoided >> v->m_unit_type) & 1u) != 0 ? 0
                                                                                                                 : 1;
        const int32_t steps = GetRouteSteps(at, p);
        // The key ranks headquarters first, then nearness in bands of 8 steps, then types not to
        // be avoided. At 40 steps a unit gets (255 - 5) * 256 + 1 = 64001, or 64000 if its type is
        // avoided, and a headquarters (512 + 250) * 256 + 1 = 195073.
        candidates.Add(o, ((rank * 256 + 255 - steps / 8) << 8) | free, true);
      }
    }
    KeyedListNode* best = candidates.MaxKeyNode();
    // Without a candidate the unit stays in `units` with no target, free for the caller's later
    // steps.
    if (best == nullptr) continue;
    r.target = best->m_ptr;
    StartTimer(u, 10000);
    units->Remove(u, kKeyedListAnyKey);
  }
}

}  // namespace battle::ai
