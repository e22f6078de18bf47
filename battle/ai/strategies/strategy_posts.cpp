// Posts and headquarters defence: rating and staffing the key points,

#include "battle/ai/strategies/strategy_helpers.h"
// rallying at the headquarters, guarding weak gates, the reserve kept in
// the headquarters, sending weak units home and defending the headquarters.
#include <algorithm>

#include "battle/ai/strategies/strategy_common.h"
#include "battle/field/field_objects.h"
#include "battle/field/terrain_grid.h"
#include "battle/setup.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"

namespace battle::ai {

namespace {

// A command's unit mask has one bit per slot, so slot 5 gives 0x20; masking with 31 keeps the
// shift inside the 32-bit word.
uint32_t SlotBit(const CUnitFormation* u) { return 1u << (u->m_slot & 31); }
// Bit 3 of the slot decides: slots 0 to 7 are main units and 8 to 15 are reinforcements.
bool IsReinforcement(const CUnitFormation* u) { return (u->m_slot & 0x8) != 0; }
int32_t FirstAbility(const CUnitFormation* u) { return u->m_officer != nullptr ? u->m_officer->m_leadership : 0; }
// Null without a world or while the unit manager is closed; callers turn that into an empty loop
// instead of reading the list head.
const CKeyedList* SideUnits(int side) {
  BattleWorld* w = CurrentWorldOrNull();
  return w != nullptr && w->units().is_open() ? w->units().GetSideList(side) : nullptr;
}
const CKeyedList* AllUnits() {
  BattleWorld* w = CurrentWorldOrNull();
  return w != nullptr && w->units().is_open() ? w->units().GetAllList() : nullptr;
}
bool Active(const CUnitFormation* u) { return (u->m_flags & kUnitLeftBattle) == 0; }
// Tuning value 157 as an unsigned divisor, at least 1.
uint32_t HqDamageDivisor() { return static_cast<uint32_t>(std::max(1, GetAdjustParamValue(157))); }
// The need rises with the threat but never falls below the base: with a base of 10000, a divisor
// of 5 and damage 4, 4 * 15000 / 5 = 12000 wins; with damage 3 the result of 9000 gives way to the
// base.
int32_t HqNeed(int32_t base, int32_t damage) {
  const int32_t scaled = static_cast<int32_t>(static_cast<uint32_t>(damage * 15000) / HqDamageDivisor());
  return std::max(base, scaled);
}
// The headquarters damage of E's spotted units engaging the own headquarters.
int32_t SpottedHqDamage(int side, const CBtlObjHeadQuarters* hq, CKeyedList* by_power) {
  // Two modes: with a list, the engaging enemies go into it keyed by power and the result stays 0,
  // so the caller can sum a chosen part; without one, their damage is summed here.
  int32_t d = 0;
  const CKeyedList* enemies = SideUnits(Enemy(side));
  for (KeyedListNode* n = enemies != nullptr ? enemies->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    CUnitFormation* e = AsUnit(n->m_ptr);
    if (e == nullptr || (e->m_flags & kUnitSpotted) == 0 || e->m_contacts[kEngaged].Find(hq) == nullptr) continue;
    if (by_power != nullptr) {
      by_power->Add(e, GetUnitPower(e), true);
    } else {
      d += e->ComputeHqDamage();
    }
  }
  return d;
}
// Keyed ((route steps to the headquarters) / 10) << 8 | max(0, 255 - combat value).
int32_t HqDistanceKey(const CUnitFormation* u, const CBtlObjHeadQuarters* hq) {
  // Sorted ascending, the nearest band of ten steps comes first and the strongest unit leads
  // within it. At 57 steps with power 200 the key is (5 << 8) | 55 = 1335; power of 255 or more
  // gives a low part of 0.
  return ((GetRouteSteps(hq->m_centerPos, u->LeaderPos()) / 10) << 8) | std::max(0, 255 - GetUnitPower(u));
}

}  // namespace

// Flag 0x1 is tested before the object is looked at, so such a key point gets the highest class
// whatever its kind, even with a null object.
int32_t CBtlAlgoCommon::ObjectiveClass(const IBtlFocusableObj* object, uint32_t flags) {
  if ((flags & 0x1) != 0) return 68;
  switch (object != nullptr ? object->GetKind() : -1) {
    case kKindHeadQuarters:
      return 64;
    case kKindFort:
      return 65;
    case kKindGate:
      return 66;
    case kKindPoint:
    case kKindUnit:
      return 67;
    default:
      return 0;
  }
}

// Class 66, order 2 and k 5 give 0x420205. The class stays below 128 and leaves bits 24 to 31
// free; StaffKeyPoints keeps an objective's current best score there. Order and k are cut to one
// byte each.
int32_t CBtlAlgoCommon::ObjectiveKey(const IBtlFocusableObj* object, uint32_t flags, int32_t order, int32_t k) {
  return (ObjectiveClass(object, flags) << 16) | ((order & 0xFF) << 8) | (k & 0xFF);
}

void CBtlAlgoCommon::RateKeyPoints(int side) { RateKeyPointsWith(side, KeyPointRating{}); }

// Fills m_plan with how many units each key point should get. Weights from the front line, gate
// durability, the focus and nearby enemies build up in the records, and every addition also goes
// into `total`, so that the last step can split the unit count in proportion. Without map
// information all records stay zero.
void CBtlAlgoCommon::RateKeyPointsWith(int side, const KeyPointRating& how) {
  // Clears the near and assigned counts as well, so StaffKeyPoints must rate first and count near
  // units afterwards.
  for (AiPlanRecord& r : m_plan) r = AiPlanRecord{};
  CBtlAlgoMapInfo* info = MapInfo();
  if (info == nullptr || info->m_records == nullptr) return;
  // Strategy 9 reads its weights from the wait line instead of the side's front; the clamp keeps
  // the value a valid index into line_weight and line_rank.
  const int32_t line =
      std::clamp(Driver()->GetStrategyIndex(side) == 9 ? info->m_wait_line : info->m_front[side & 1], 0, kMapLines - 1);
  int32_t total = 0;
  // 1. Line weights, and the gates' share of the damage.
  CKeyedList* gates = NewList();
  int32_t durability_sum = 0;
  for (KeyedListNode* n = m_objectives_b->m_head.m_next; n != nullptr; n = n->m_next) {
    // The low byte of an objective key is the index into both m_plan and the map records; entries
    // past the ten plan records take no part in the rating.
    const int32_t k = n->m_key & 0xFF;
    if (k >= kPlanRecords) continue;
    const int kind = n->m_ptr->GetKind();
    if (!how.gates_and_hq_only || kind == kKindGate || kind == kKindHeadQuarters) {
      m_plan[k].weight = info->m_records[k].line_weight[line];
      total += m_plan[k].weight;
    }
    if (how.gate_term && kind == kKindGate) {
      const auto* g = static_cast<const CBtlObjDoor*>(n->m_ptr);
      gates->Add(n->m_ptr, k, true);
      durability_sum += g->m_durability;
    }
  }
  // The weaker gate gets the larger share: durabilities 300 and 100 add 100 * 6 / 400 = 1 and 300
  // * 6 / 400 = 4. A lone gate would always get 0. The divisor is held at 1 or more for gates
  // whose durability is all 0.
  if (gates->count() >= 2) {
    for (KeyedListNode* n = gates->m_head.m_next; n != nullptr; n = n->m_next) {
      const int32_t add =
          (durability_sum - static_cast<const CBtlObjDoor*>(n->m_ptr)->m_durability) * 6 / std::max(1, durability_sum);
      m_plan[n->m_key].weight += add;
      total += add;
    }
  }
  DeleteList(gates);
  // The focus: the entry of list B at position (draw mod size), counted
  // from 1 (none for a remainder of 0).
  if (how.focus_draw >= 0 && m_objectives_b->count() > 0) {
    const int32_t at = how.focus_draw % m_objectives_b->count();
    const KeyedListNode* focus = at != 0 ? m_objectives_b->NodeAt(at - 1) : nullptr;
    if (focus != nullptr && (focus->m_key & 0xFF) < kPlanRecords) {
      // Half the unit list as extra weight: with 12 units the focused entry gains 6. The total
      // grows equally, so the other entries' shares shrink.
      const int32_t bonus = m_units->count() / 2;
      m_plan[focus->m_key & 0xFF].weight += bonus;
      total += bonus;
    }
  }
  // 2. Spotted enemies near the entries.
  const CKeyedList* enemies = SideUnits(Enemy(side));
  for (KeyedListNode* e = enemies != nullptr ? enemies->m_head.m_next : nullptr; e != nullptr; e = e->m_next) {
    CUnitFormation* u = AsUnit(e->m_ptr);
    if (u == nullptr || (u->m_flags & kUnitSpotted) == 0) continue;
    if (!how.every_spotted && (LeaderCellFlags(u) & CELLF_RESTRICTED) != 0) continue;
    const AiUnitRecord& r = Ai(u);
    for (KeyedListNode* n = m_objectives_b->m_head.m_next; n != nullptr; n = n->m_next) {
      const int32_t k = n->m_key & 0xFF;
      if (k >= kPlanRecords) continue;
      // An enemy counts for an entry it is heading for or aiming at, however far away, and
      // otherwise by route distance. It may raise several entries at once.
      if (n->m_ptr == r.home || n->m_ptr == r.target ||
          GetRouteDistance(n->m_ptr->GetPosition(nullptr), u->LeaderPos()) <= 409600) {
        m_plan[k].weight += 1;
        total += 1;
      }
    }
  }
  // 3. Needs in proportion to the weights.
  if (total == 0) return;
  const int32_t units = m_units->count();
  int32_t sum = 0;
  bool stored_first = false;
  CKeyedList* work = NewList();
  for (KeyedListNode* n = m_objectives_b->m_head.m_next; n != nullptr; n = n->m_next) {
    const int32_t k = n->m_key & 0xFF;
    // The work list doubles as a record of objects already handled, so an object listed twice gets
    // its need once.
    if (k >= kPlanRecords || m_plan[k].weight <= 0 || work->Find(n->m_ptr) != nullptr) continue;
    // Rounds down: weights 3, 2 and 2 with 10 units give needs of 4, 2 and 2, which leaves two
    // units over for the pass below.
    m_plan[k].need = m_plan[k].weight * units / total;
    sum += m_plan[k].need;
    work->Add(n->m_ptr, (info->m_records[k].line_rank[line] << 8) | k, true);
    if ((info->m_records[k].flags & 0x1) != 0) stored_first = true;
  }
  // Units lost to rounding go out one per entry, lowest line_rank first, in a single pass. A key
  // point with flag 0x1 among the weighted entries turns this off, and the rest stay unallotted.
  if (!stored_first && sum < units) {
    work->SortByKey(true);
    for (KeyedListNode* n = work->m_head.m_next; n != nullptr && sum < units; n = n->m_next) {
      m_plan[n->m_key & 0xFF].need += 1;
      ++sum;
    }
  }
  DeleteList(work);
}

// Matches units to objectives greedily. Each objective's order byte selects a candidate list, and
// the top byte of its key holds the best score in that list. Every round takes the highest
// objective, gives it its best candidate and rescores. The result is the unit's AI home and, in
// m_reserved_b, the key point index.
void CBtlAlgoCommon::StaffKeyPoints(int side) {
  if (m_objectives_a->count() == 0) return;
  RateKeyPoints(side);
  // 2. Units near each key point.
  const CKeyedList* own = SideUnits(side);
  for (KeyedListNode* n = own != nullptr ? own->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || (u->m_flags & kUnitOut) != 0) continue;
    for (KeyedListNode* b = m_objectives_b->m_head.m_next; b != nullptr; b = b->m_next) {
      const int32_t k = b->m_key & 0xFF;
      if (k >= kPlanRecords) continue;
      AiPlanRecord& p = m_plan[k];
      // Nearness goes by where the unit is moving to, not where it stands, so units already on
      // their way count. The count stops at the size of near_units.
      if (p.near_count < kPlanNearUnits && GetRouteDistance(u->m_move_goal, b->m_ptr->GetPosition(nullptr)) <= 307200)
        p.near_units[p.near_count++] = u;
    }
  }
  // 3. Candidates per objective.
  for (int32_t i = 0; i < m_candidate_count; ++i) m_candidates[i].Clear();
  CBtlAlgoMapInfo* info = MapInfo();
  int32_t counted = 0;
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || (Ai(u).flags & kAiPosted) != 0) continue;
    // Counts the units open to assignment; step 4 assigns one per round, so this bounds its
    // rounds.
    ++counted;
    IBtlFocusableObj* P = Ai(u).nearest_point;
    for (KeyedListNode* a = m_objectives_a->m_head.m_next; a != nullptr; a = a->m_next) {
      const int32_t k = a->m_key & 0xFF;
      const int32_t o = (a->m_key >> 8) & 0xFF;
      IBtlFocusableObj* X = a->m_ptr;
      if (k != kNoKeyPoint && k < kPlanRecords) {
        const AiPlanRecord& p = m_plan[k];
        // A key point without a need attracts nobody. Once enough units are near, just those
        // remain candidates, which keeps others from being drawn across the map to a covered
        // point.
        if (p.need == 0) continue;
        if (p.near_count >= p.need) {
          bool near = false;
          for (int32_t i = 0; i < p.near_count; ++i) near = near || p.near_units[i] == u;
          if (!near) continue;
        }
      }
      if (P == nullptr) continue;
      // Measured from the unit's nearest point, not from the unit itself. The mask holds the score
      // between 64 and 127: 40 steps give 127 - 10 = 117.
      const int32_t score = 127 - ((GetRouteSteps(P->GetPosition(nullptr), X->GetPosition(nullptr)) >> 2) & 63);
      int32_t l = 0;
      if (o != 255 && k != kNoKeyPoint && k < kPlanRecords && info != nullptr && info->m_records != nullptr) {
        const uint32_t f = info->m_records[k].flags;
        // A unit type the key point's flags ask for wins over other units of equal score, since
        // this bit sits above the distance byte.
        if ((u->m_unit_type == 0 && (f & 0x2) != 0) || (u->m_unit_type == 2 && (f & 0x8) != 0) ||
            (u->m_unit_type == 1 && (f & 0x4) != 0))
          l = 1;
        // With flag 0x100, a fort accepts every type but prefers type 2, while any other object
        // turns away all types except 2.
        if ((f & 0x100) != 0) {
          if (X->GetKind() == kKindFort) {
            if (u->m_unit_type == 2) l |= 4;
          } else if (u->m_unit_type != 2) {
            continue;
          }
        }
      }
      const int32_t steps = GetRouteSteps(u->LeaderPos(), X->GetPosition(nullptr));
      int32_t c = 255;
      // The distance byte breaks the remaining ties: 160 steps give 255 - 10 = 245. For side 1,
      // headquarters and gates ignore distance, so their candidates tie at 255.
      if (side == 0) {
        c = 255 - steps / 16;
      } else if (side == 1) {
        c = X->GetKind() == kKindHeadQuarters || X->GetKind() == kKindGate ? 255 : 255 - steps / 16;
      }
      if (o >= m_candidate_count) continue;
      // Score, type match and distance from high to low, so one descending sort applies them in
      // that order: 117, 1 and 245 make 0x7501F5.
      m_candidates[o].Add(u, (score << 16) | (l << 8) | c, true);
      // The cap at 127 keeps the sign bit of the objective's key clear; a larger top byte would
      // make the key negative and sort it last.
      const int32_t top = std::max((a->m_key >> 24) & 0xFF, std::min(score, 127));
      a->m_key = (a->m_key & 0x00FFFFFF) | (top << 24);
    }
  }
  // 4. One unit at a time to the best-scored objective.
  for (int32_t i = 0; i < m_candidate_count; ++i) m_candidates[i].SortByKey(false);
  for (int32_t round = 0; round < counted; ++round) {
    m_objectives_a->SortByKey(false);
    KeyedListNode* first = m_objectives_a->m_head.m_next;
    if (first == nullptr) break;
    const int32_t k = first->m_key & 0xFF;
    const int32_t o = (first->m_key >> 8) & 0xFF;
    // The list is sorted by best score, so when the leading objective has no candidates the
    // matching ends.
    if (o == 255 || o >= m_candidate_count || m_candidates[o].count() == 0) break;
    CUnitFormation* f = AsUnit(m_candidates[o].m_head.m_next->m_ptr);
    Ai(f).home = first->m_ptr;
    f->m_reserved_b = k;
    // Taking the unit out of all lists is what keeps it from being assigned twice.
    for (int32_t i = 0; i < m_candidate_count; ++i) m_candidates[i].Remove(f, kKeyedListAnyKey);
    if (k != kNoKeyPoint && k < kPlanRecords) {
      m_plan[k].assigned += 1;
      // Emptying the list closes a key point whose need is met. Objectives without a plan record
      // have no such limit and go on taking units.
      if (m_plan[k].assigned >= m_plan[k].need) m_candidates[o].Clear();
    }
    // The removals may have taken the best candidate of several lists, so every top byte is worked
    // out again before the next sort; an empty list drops its objective to 0.
    for (KeyedListNode* a = m_objectives_a->m_head.m_next; a != nullptr; a = a->m_next) {
      const int32_t oa = (a->m_key >> 8) & 0xFF;
      int32_t best = 0;
      if (oa < m_candidate_count && m_candidates[oa].count() > 0)
        best = std::min((m_candidates[oa].m_head.m_next->m_key >> 16) & 0xFF, 127);
      a->m_key = (a->m_key & 0x00FFFFFF) | (best << 24);
    }
  }
}

// Calls units back to the own headquarters when unspotted enemies may be strong enough to threaten
// it. It first counts both sides, then decides whether a rally is allowed, and last posts
// candidates until their power answers the hidden power. Posted units get the headquarters as both
// home and target.
void CBtlAlgoCommon::GatherAtHeadquarters(int side) {
  const int e = Enemy(side);
  CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
  if (hq == nullptr) return;
  const BattleState& st = CurrentWorld()->state();
  // 1. Counted units and their troops.
  int32_t troops[2] = {};
  int32_t own_counted = 0;
  int32_t enemy_counted = 0;
  int32_t hidden_power = 0;
  bool all_spotted = true;
  bool enemy_concealed = false;
  const CKeyedList* all = AllUnits();
  for (KeyedListNode* n = all != nullptr ? all->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr) continue;
    if (u->GetSide() == e) {
      troops[1] += u->m_troops;
      ++enemy_counted;
      if ((u->m_flags & kUnitSpotted) == 0) {
        hidden_power += GetUnitPower(u);
        all_spotted = false;
      }
      if ((u->m_flags & kUnitConcealed) != 0) enemy_concealed = true;
    } else if (u->GetSide() == side && u->TopOrder() != kOrderInCamp && u->TopOrder() != kOrderWithdrawing &&
               (Ai(u).flags & kAiSentHome) == 0 && (LeaderCellFlags(u) & CELLF_EXPOSED) != 0) {
      troops[0] += u->m_troops;
      ++own_counted;
    }
  }
  // 2. Whether a rally is allowed.
  int32_t in_camp = 0;
  const CKeyedList* own = SideUnits(side);
  for (KeyedListNode* n = own != nullptr ? own->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    const CUnitFormation* u = AsUnit(n->m_ptr);
    if (u != nullptr && u->TopOrder() == kOrderInCamp) in_camp += u->m_troops_max;
  }
  bool allowed = true;
  // No rally if the headquarters, less what its camped units can hold at full strength, already
  // exceeds two thirds of the enemy's troops, capped at 70000. Against 90000 enemy troops the mark
  // is 60000: 75000 with an empty camp forbids the rally, 50000 does not.
  if (std::min(2 * troops[1] / 3, 70000) < st.m_hq_strength[side & 1] - in_camp) allowed = false;
  CBtlAlgoMapInfo* info = MapInfo();
  if (info != nullptr && (info->m_map_flags & 0x2) != 0 && Driver()->GetStrategyIndex(side) == 0 &&
      own_counted >= info->m_route_count)
    allowed = false;
  if (all_spotted) allowed = false;
  // Must stay the last of these tests: for side 1 a concealed enemy overrides every refusal above.
  if (side == 1 && enemy_concealed) allowed = true;
  // 3.
  if (HasAttackers(hq) || !allowed) return;
  // 4. Candidates.
  const bool local = IsSideLocal(st, side);
  const BtlSetup* setup = CurrentWorld()->setup;
  const int32_t commander_officer = setup != nullptr ? setup->m_commander_officer[side & 1] : -1;
  CKeyedList* cands = NewList();
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr) continue;
    if (local && u->m_commander != st.m_commander_code && u->m_commander != st.m_commander_code2) continue;
    if (u->TopOrder() == kOrderWithdrawing || (Ai(u).flags & kAiCommittedHq) != 0) continue;
    // An earlier posting is dropped for every candidate; the units picked below get the flag
    // again, and the others become free for later steps.
    Ai(u).flags &= ~kAiPosted;
    const int32_t ability = IsUnitType3Or4(u) ? 127 : std::min(127, FirstAbility(u) / 20);
    const int32_t steps = GetRouteSteps(hq->m_centerPos, u->LeaderPos()) / 10;
    const int32_t type = u->m_unit_type == 0 ? 0 : u->m_unit_type == 2 ? 1 : 2;
    const int32_t cmd = u->m_officer != nullptr && u->m_officer->m_officer_id == commander_officer ? 1 : 0;
    // Sorted ascending, this calls the lowest leadership first, then the nearest, and the
    // commander's own unit last among equals. Leadership 60, 120 steps and unit type 2 give
    // 0x030C0100. Unit types 3 and 4 carry 127 and so come late.
    cands->Add(u, (ability << 24) | (steps << 16) | (type << 8) | cmd, true);
  }
  cands->SortByKey(true);
  // 5. Rally while the hidden enemy power outweighs the rallied.
  const int32_t n = cands->count();
  if (n >= 2) {
    int32_t m = 0;
    // Stops once three times the rallied power exceeds the hidden power: against 900, more than
    // 300 must rally. Stepping k by 3 also limits the rally to a third of the candidates, rounded
    // up, so 7 candidates yield at most 3 picks.
    for (int32_t k = 0; (m == 0 || hidden_power >= 3 * m) && k < n && cands->count() > 0; k += 3) {
      KeyedListNode* pick = cands->m_head.m_next;
      for (KeyedListNode* c = pick; c != nullptr; c = c->m_next) {
        const CUnitFormation* u = AsUnit(c->m_ptr);
        // The first candidate with nobody in melee or in sight is preferred, so units in contact
        // are not pulled out; if all have contacts, the first by key goes.
        if (u->m_contacts[kMelee].count() == 0 && u->m_contacts[kInSight].count() == 0) {
          pick = c;
          break;
        }
      }
      CUnitFormation* u = AsUnit(pick->m_ptr);
      AiUnitRecord& r = Ai(u);
      r.flags |= kAiPosted;
      if (!IsReinforcement(u)) r.flags |= kAiWaypointMode;
      r.home = r.target = hq;
      r.route = nullptr;
      m += GetUnitPower(u);
      cands->Remove(u, kKeyedListAnyKey);
    }
  }
  DeleteList(cands);
}

// Posts one unit to each gate whose durability is 200 or less, in the order of list B, until the
// candidates run out. Withdrawing units and units committed to a headquarters are passed over; the
// others first lose any earlier posting.
void CBtlAlgoCommon::GuardWeakGates(int side) {
  CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
  CKeyedList* cands = NewList();
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || u->TopOrder() == kOrderWithdrawing || (Ai(u).flags & kAiCommittedHq) != 0) continue;
    Ai(u).flags &= ~kAiPosted;
    const int32_t type = u->m_unit_type == 2 ? 0 : u->m_unit_type == 0 ? 1 : 2;
    // The highest key is chosen, so types other than 0 and 2 come first, then reinforcements, then
    // defence, then troops. Type 1 in slot 9 with defence 80 and 24000 troops gives 0x02010403.
    const int32_t key =
        (type << 24) | (((u->m_slot >> 3) & 1) << 16) | ((u->m_defence / 20) << 8) | (u->m_troops / 8000);
    cands->Add(u, key, true);
  }
  for (KeyedListNode* g = m_objectives_b->m_head.m_next; g != nullptr && cands->count() > 0; g = g->m_next) {
    if (g->m_ptr->GetKind() != kKindGate || static_cast<const CBtlObjDoor*>(g->m_ptr)->m_durability > 200) continue;
    CUnitFormation* u = AsUnit(cands->MaxKeyNode()->m_ptr);
    AiUnitRecord& r = Ai(u);
    r.flags |= kAiPosted;
    r.home = g->m_ptr;
    if ((LeaderCellFlags(u) & (CELLF_RESTRICTED | CELLF_TERRAIN_C)) != 0) {
      r.target = hq;
    } else {
      // A target the unit already has is kept. Removing the unit makes the next weak gate choose
      // someone else.
      if (r.target == nullptr) r.target = g->m_ptr;
      cands->Remove(u, kKeyedListAnyKey);
    }
  }
  DeleteList(cands);
}

// Decides which unposted units in the camp stay and which march out. Either way they leave
// m_units, so later steps of the cycle give them no other task. How many stay depends on the
// headquarters strength and on the damage its engaging enemies can do.
void CBtlAlgoCommon::KeepReserves(int side) {
  const int e = Enemy(side);
  const BattleState& st = CurrentWorld()->state();
  CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
  if (hq == nullptr) return;
  // 1. The reserve.
  CKeyedList* reserve = NewList();
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u != nullptr && u->TopOrder() == kOrderInCamp && (Ai(u).flags & kAiPosted) == 0)
      reserve->Add(u, u->GetLeadership(), true);
  }
  int32_t active = 0;
  int32_t main_active = 0;
  bool main_busy = false;
  bool all_in_reserve = true;
  const CKeyedList* own = SideUnits(side);
  for (KeyedListNode* n = own != nullptr ? own->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    const CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || !Active(u)) continue;
    ++active;
    if (reserve->Find(u) == nullptr) all_in_reserve = false;
    if (!IsReinforcement(u)) {
      ++main_active;
      if ((Ai(u).flags & kAiSentHome) != 0 || u->m_endangered > 0) main_busy = true;
    }
  }
  // If the whole side sits in the reserve, the unit with the highest leadership is taken out of
  // it. It stays in m_units, so the side keeps one unit to assign.
  if (active > 0 && all_in_reserve && reserve->count() > 0)
    reserve->Remove(reserve->MaxKeyNode()->m_ptr, kKeyedListAnyKey);
  // 2. The headquarters damage of the enemy engaging it, strongest first,
  // counted from position (reserve size / 2 - 1) on.
  CKeyedList* engaged = NewList();
  SpottedHqDamage(side, hq, engaged);
  engaged->SortByKey(false);
  int32_t damage = 0;
  int32_t pos = 0;
  // With 6 in reserve the two strongest enemies are left out of the damage; with fewer than 4 in
  // reserve every one counts.
  const int32_t from = reserve->count() / 2 - 1;
  for (KeyedListNode* n = engaged->m_head.m_next; n != nullptr; n = n->m_next, ++pos)
    if (pos >= from) damage += AsUnit(n->m_ptr)->ComputeHqDamage();
  DeleteList(engaged);
  const int32_t need =
      HqNeed(std::min(Driver()->GetAIState().hq_initial[side & 1], st.m_total_strength[side & 1] / 3), damage);
  // 3. Who keeps its orders.
  bool keep_all = st.m_plans[e].m_plan_active == 16 || reserve->count() == 0;
  if (!keep_all) {
    // With three or more main units active, at least two must be in reserve to be exempt, and no
    // main unit may be sent home or endangered. A side that is not exempt sends its reserve out
    // just when its headquarters has attackers.
    const bool exempt = side == 1 || Driver()->GetStrategyIndex(side) == 9 ||
                        (std::min(main_active - 2, 1) < reserve->count() && !main_busy);
    if (!exempt && !HasAttackers(hq)) keep_all = true;
  }
  if (keep_all) {
    reserve->RemoveFrom(m_units);
  } else {
    reserve->SortByKey(true);
    // Each unit leaving is taken to halve the strength. With 40000, a need of 12000 and 3 units:
    // 40000 >> 3 = 5000 and >> 2 = 10000 fall short, >> 1 = 20000 suffices, so two stay and one
    // goes. Units held back get no order. The bound of 31 keeps the shift valid.
    while (reserve->count() > 0 && reserve->count() < 31 && (st.m_hq_strength[side & 1] >> reserve->count()) < need) {
      CUnitFormation* weakest = AsUnit(reserve->m_head.m_next->m_ptr);
      m_units->Remove(weakest, kKeyedListAnyKey);
      reserve->Remove(weakest, kKeyedListAnyKey);
    }
    // 4. The rest go out to the first approach point.
    const uint32_t mask = reserve->GetUnitSlotMask();
    if (mask != 0) IssueAiMove(mask, side, hq->m_deployPos[0]);
    reserve->RemoveFrom(m_units);
  }
  DeleteList(reserve);
}

// Sends home units worn down to less than an eighth of their limit. A first pass sets the flag, an
// attack on the headquarters cancels it, and a last pass gives the orders and takes the units off
// m_units.
void CBtlAlgoCommon::RetreatWeakUnits(int side) {
  const BattleState& st = CurrentWorld()->state();
  CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
  if (hq == nullptr) return;
  const int32_t hq_strength = st.m_hq_strength[side & 1];
  int32_t sum = hq_strength;
  int32_t count = 0;
  const CKeyedList* own = SideUnits(side);
  for (KeyedListNode* n = own != nullptr ? own->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    const CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || IsReinforcement(u) || IsUnitWithdrawing(u)) continue;
    sum += u->m_troops;
    ++count;
  }
  // The headquarters strength is in the sum but not in the count: 20000 plus four units of 5000
  // give 10000. This caps the limit for reinforcements, so they are judged against the main force
  // when their own maximum is higher.
  const int32_t mean = sum / std::max(1, count);
  CBtlAlgoMapInfo* info = MapInfo();
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    // A unit with more troops than the headquarters holds stays in the field.
    if (u == nullptr || u->TopOrder() == kOrderInCamp || u->m_troops > hq_strength) continue;
    AiUnitRecord& r = Ai(u);
    int32_t limit = u->m_troops_max;
    if (IsReinforcement(u)) limit = std::min(limit, mean);
    if (8 * u->m_troops >= limit) continue;
    bool send = side == 0;
    // Side 1 sends a unit home just from its own post, when its nearest point is also its home,
    // and not from a key point with flag 0x400.
    if (side == 1) {
      const int32_t k = u->m_reserved_a;
      send = r.nearest_point != nullptr && r.nearest_point == r.home && info != nullptr && info->m_records != nullptr &&
             k >= 0 && k < kKeyPointCount && (info->m_records[k].flags & 0x400) == 0;
    }
    if (send) r.flags |= kAiSentHome;
  }
  // Under attack the recall is called off for the whole list, including flags set before this
  // call, so the loop below finds nobody to send.
  if (hq->m_attacked != 0)
    for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next)
      if (CUnitFormation* u = AsUnit(n->m_ptr)) Ai(u).flags &= ~kAiSentHome;
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr;) {
    // The successor is read first because Remove takes the current node out of the list.
    KeyedListNode* next = n->m_next;
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u != nullptr && (Ai(u).flags & kAiSentHome) != 0) {
      Ai(u).home = hq;
      StartTimer(u, 8000);
      // Reinforcements are ordered to the headquarters as an object; main units move to its centre
      // position.
      if (IsReinforcement(u)) {
        IssueAiOrder(SlotBit(u), hq, side, 0);
      } else {
        IssueAiMove(SlotBit(u), side, hq->m_centerPos);
      }
      m_units->Remove(u, kKeyedListAnyKey);
    }
    n = next;
  }
}

// Compares the power of the units on the headquarters' watch list with the power at home and calls
// in free units until home has twice as much. Guards keep their flag from cycle to cycle until the
// watch list holds no power, and then all are released.
void CBtlAlgoCommon::DefendHeadquarters(int side) {
  CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
  if (hq == nullptr) return;
  int32_t a = 0;
  for (KeyedListNode* n = hq->m_watchList.m_head.m_next; n != nullptr; n = n->m_next)
    if (const CUnitFormation* u = AsUnit(n->m_ptr)) a += GetUnitPower(u);
  if (a == 0) {
    for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next)
      if (CUnitFormation* u = AsUnit(n->m_ptr)) Ai(u).flags &= ~kAiHqGuard;
    return;
  }
  CKeyedList* counted = NewList();
  CBtlAlgoMapInfo* info = MapInfo();
  int32_t H = info != nullptr ? info->RateHomePower(side, 0, counted) : 0;
  CKeyedList* cands = NewList();
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr) continue;
    AiUnitRecord& r = Ai(u);
    // Guards from earlier cycles are kept on the task and are not candidates again; clearing the
    // route takes them off any group route.
    if ((r.flags & kAiHqGuard) != 0) {
      r.home = hq;
      r.route = nullptr;
    } else if (r.target == nullptr && (r.flags & (kAiPosted | kAiCommittedHq)) == 0) {
      cands->Add(u, HqDistanceKey(u, hq), true);
    }
  }
  cands->SortByKey(true);
  // Attackers of power 300 call for 600 at home. The nearest candidates go first, and the loop
  // also ends when none are left.
  while (H < 2 * a && cands->count() > 0) {
    CUnitFormation* u = AsUnit(cands->m_head.m_next->m_ptr);
    cands->Remove(u, kKeyedListAnyKey);
    AiUnitRecord& r = Ai(u);
    r.home = hq;
    r.route = nullptr;
    r.flags |= kAiHqGuard | kAiAlone;
    // A unit already in `counted` has its power in H, so it becomes a guard without adding to H
    // again and without a new target or timer.
    if (counted->Find(u) == nullptr) {
      r.target = hq;
      StartTimer(u, 20000);
      H += GetUnitPower(u);
    }
  }
  DeleteList(cands);
  DeleteList(counted);
}

// Picks main units from `units`, nearest first, until their troops would lift the headquarters
// strength to the need. The chosen units are removed from `units`, so the caller can use what
// remains for other tasks.
void CBtlAlgoCommon::ReinforceHeadquarters(int side, CKeyedList* units) {
  const BattleState& st = CurrentWorld()->state();
  CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
  if (hq == nullptr || units == nullptr) return;
  const int32_t damage = SpottedHqDamage(side, hq, nullptr);
  const int32_t need =
      HqNeed(std::min(Driver()->GetAIState().hq_initial[side & 1], st.m_total_strength[side & 1] / 4), damage);
  CKeyedList* cands = NewList();
  for (KeyedListNode* n = units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u != nullptr && !IsReinforcement(u)) cands->Add(u, HqDistanceKey(u, hq), true);
  }
  cands->SortByKey(true);
  CKeyedList* taken = NewList();
  int32_t strength = st.m_hq_strength[side & 1];
  // With 8000 in the headquarters, a need of 15000 and units of 3000 troops, three are taken:
  // 11000, 14000, then 17000. Nobody is taken when the strength already suffices.
  for (KeyedListNode* n = cands->m_head.m_next; n != nullptr && strength < need; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    taken->Add(u, u->GetLeadership(), true);
    strength += u->m_troops;
  }
  // Every active unit taken and in the camp: the ablest goes for the enemy
  // headquarters instead.
  bool all_taken_in_camp = taken->count() > 0;
  const CKeyedList* own = SideUnits(side);
  for (KeyedListNode* n = own != nullptr ? own->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    const CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || !Active(u)) continue;
    if (taken->Find(u) == nullptr || u->TopOrder() != kOrderInCamp) all_taken_in_camp = false;
  }
  if (all_taken_in_camp) {
    CUnitFormation* best = AsUnit(taken->MaxKeyNode()->m_ptr);
    Ai(best).home = GetHeadQuarters(Enemy(side));
    // Off the taken list, this unit escapes the headquarters orders below and stays in the
    // caller's `units`.
    taken->Remove(best, kKeyedListAnyKey);
  }
  for (KeyedListNode* n = taken->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    AiUnitRecord& r = Ai(u);
    r.flags |= kAiAlone | kAiWaypointMode;
    r.home = r.target = hq;
    StartTimer(u, 20000);
  }
  taken->RemoveFrom(units);
  DeleteList(taken);
  DeleteList(cands);
}

}  // namespace battle::ai
