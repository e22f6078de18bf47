/*
 * Chooses when a computer-led side uses a unit's tactic and when it plays its secret plan.
 * UseTactics rebuilds the side's table m_tactics, ranks its rows through a packed sort key and
 * passes them in order to CheckTacticCondition, which filters on the gauge and target count before
 * TacticCondition tests the battlefield. TrySecretPlan checks the side's plan slot and the start
 * step, then asks SecretPlanCondition. Both condition functions return 1 or 0 and leave acting to
 * their callers, which do so through IssueCommand, at most one command per call.
 */
#include "battle/ai/strategies/tactics_plans.h"

#include "battle/ai/strategies/strategy_helpers.h"

#include <algorithm>
#include <cstdint>

#include "battle/ai/driver.h"
#include "battle/ai/map_info.h"
#include "battle/ai/strategies/attacks.h"
#include "battle/ai/strategies/strategy_common.h"
#include "battle/commands.h"
#include "battle/field/field_objects.h"
#include "battle/field/keyed_list.h"
#include "battle/field/terrain_grid.h"
#include "battle/state.h"
#include "battle/units/orders.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"

namespace battle::ai {

namespace gt = gamedata::tactic;

namespace {

// Indexes for GetAdjustParamValue. The values are read at each use, so these constants are not
// thresholds themselves.
constexpr int32_t kPenaltyTuning = 203;
constexpr int32_t kPlanStartTuning = 213;
constexpr int32_t kPlan14Tuning = 199;

// Ability kinds of a tactic's flag word: any of these bits makes it work
// from the third ability.
constexpr uint32_t kThirdAbilityBits = 0x300000;
constexpr uint32_t kLongRangeBit = 1u << (gt::kFirstFlagBit + 3);

// Any side other than 0 or 1 maps to 2, so a bad side never turns into a real one.
int32_t OtherSide(int side) { return side == 0 ? 1 : side == 1 ? 0 : 2; }

const BattleState& St() { return CurrentWorld()->state(); }

// A commander code outside the array reads as an empty gauge, so it fails the threshold tests
// below instead of indexing past the end.
int32_t Gauge(int32_t commander) { return commander >= 0 && commander < kCommanderCodes ? St().m_gauge[commander] : 0; }

// Returns null both for an unknown tactic and for one without a record, so callers need a single
// null check before reading fields.
const CTactics* TacticOf(const CUnitFormation* u) {
  const CTactics* t = GetTactics(u->GetTacticId());
  return t != nullptr && t->record() != nullptr ? t : nullptr;
}

// The kind of the current order's target object, or -1.
int TargetKind(const CUnitFormation* u) {
  const IBtlFocusableObj* t = u->m_orders.Top().target;
  return t != nullptr ? t->GetKind() : -1;
}

bool HasOrderTarget(const CUnitFormation* u) { return u->m_orders.Top().target != nullptr; }

bool OnCampOrder(const CUnitFormation* u) {
  const int32_t top = u->TopOrder();
  return top == kOrderInCamp || top == kOrderWithdrawing;
}

uint32_t AiFlags(const CUnitFormation* u) { return CBtlAlgoCommon::Ai(u).flags; }

// Stops at the first unit for which fn is true. A null list gives false and objects that are not
// units are skipped. A callback that always returns false turns this into a plain walk over the
// list, which the troop sums below rely on.
template <class Fn>
bool AnyUnit(const CKeyedList* list, Fn&& fn) {
  for (KeyedListNode* n = list != nullptr ? list->m_head.m_next : nullptr; n != nullptr; n = n->m_next)
    if (CUnitFormation* u = AsUnit(n->m_ptr); u != nullptr && fn(u)) return true;
  return false;
}

template <class Fn>
int32_t CountUnits(const CKeyedList* list, Fn&& fn) {
  int32_t count = 0;
  for (KeyedListNode* n = list != nullptr ? list->m_head.m_next : nullptr; n != nullptr; n = n->m_next)
    if (CUnitFormation* u = AsUnit(n->m_ptr); u != nullptr && fn(u)) ++count;
  return count;
}

const CKeyedList* SideList(int side) { return CurrentWorld()->units().GetSideList(side); }

// An enemy of u in u's sight list with a tactic of `category`, its
// commander's gauge above 59 and tactic targets of its own.
bool EnemyInSightWithCategory(const CUnitFormation* u, int32_t category) {
  return AnyUnit(&u->m_contacts[kInSight], [&](const CUnitFormation* e) {
    if (e->GetSide() == u->GetSide()) return false;
    const CTactics* t = TacticOf(e);
    return t != nullptr && ReadAiTacticFields(t).category == category && Gauge(e->m_commander) > 59 &&
           e->m_contacts[kTacticTargets].count() != 0;
  });
}

// A melee contact counts even under a camp order. An order target counts only when the unit is not
// in camp or withdrawing.
bool Fights(const CUnitFormation* u) {
  return (HasOrderTarget(u) && !OnCampOrder(u)) || u->m_contacts[kMelee].count() != 0;
}

// Morale of the unit: its officer's own strength (1000 full).
int32_t Morale(const CUnitFormation* u) { return u->m_vitality; }

// With 1000 as full, 249 * 4 = 996 passes and 250 * 4 = 1000 does not, so the limit lies just
// under a quarter.
bool BrokenAndShaken(const CUnitFormation* u) { return (u->m_flags & kUnitBroken) != 0 && Morale(u) * 4 < 997; }

int32_t Distance(FieldPos a, FieldPos b) { return UnitDistance(a, b); }

// Three routes lead to true: a test on the order's opponent or on the way home, which needs at
// least one moved tactic target; the sent-home flag alone; or a moved target far from the own
// headquarters. A missing headquarters drops only the tests that measure against it.
bool Kind7(CUnitFormation* u, int side) {
  const CBtlObjHeadQuarters* enemy_hq = GetHeadQuarters(OtherSide(side));
  const CBtlObjHeadQuarters* own_hq = GetHeadQuarters(side);
  const CKeyedList& T = u->m_contacts[kTacticTargets];
  CUnitFormation* w = AsUnit(CurrentOrderOpponent(u));
  const uint32_t flags = AiFlags(u);
  for (KeyedListNode* n = T.m_head.m_next; n != nullptr; n = n->m_next) {
    const CUnitFormation* v = AsUnit(n->m_ptr);
    if (v == nullptr || (v->m_flags & kUnitMoved) == 0) continue;
    // The opponent must differ from the order's direct target. This test does not look at v: one
    // moved target is enough to let it count.
    if (w != nullptr && w != u->m_orders.Top().target &&
        ((AiFlags(w) & kAiCommittedHq) != 0 || (enemy_hq != nullptr && CurrentOrderOpponent(w) == enemy_hq)))
      return true;
    // The unit must be 2048000 or more by route from the enemy headquarters. It must also be
    // flagged as sent home, or be returning to a point whose cell carries its own side's
    // headquarters bit.
    if (enemy_hq != nullptr && GetRouteDistance(u->LeaderPos(), enemy_hq->m_centerPos) > 2047999) {
      const uint32_t home_bit = side == 0 ? CELLF_HQ0 : CELLF_HQ1;
      const BtlTerrainCell* dest = CurrentWorld()->grid().GetCellAtPos(u->m_return_point);
      if ((flags & kAiSentHome) != 0 || ((u->m_flags & kUnitReturning) != 0 && (dest->m_flags & home_bit) != 0))
        return true;
    }
  }
  // Reached when no moved target settled the matter, so a unit sent home passes even with an empty
  // target list.
  if ((flags & kAiSentHome) != 0) return true;
  return own_hq != nullptr && AnyUnit(&T, [&](const CUnitFormation* v) {
           return (v->m_flags & kUnitMoved) != 0 && GetRouteDistance(v->LeaderPos(), own_hq->m_centerPos) > 1023999;
         });
}

}  // namespace

AiTacticFields ReadAiTacticFields(const CTactics* tactic) {
  return tactic != nullptr ? ReadAiTacticRecord(tactic->record()) : AiTacticFields{};
}

// A null record yields the default fields, which lets ReadAiTacticFields pass on a tactic's record
// unchecked.
AiTacticFields ReadAiTacticRecord(const uint8_t* r) {
  AiTacticFields f;
  if (r == nullptr) return f;
  f.cost = gt::Cost::Get(r);
  f.range_kind = gt::TargetSide::Get(r);
  f.area = gt::AreaShape::Get(r) != 0;
  const uint32_t word = gamedata::LoadLe32(r + gt::kFlagWord);
  f.third_ability = (word & kThirdAbilityBits) != 0;
  f.long_range = (word & kLongRangeBit) != 0;
  f.category = gt::ImportValue5::Get(r);
  return f;
}

void CBtlAlgoCommon::UseTactics(int side) {
  AiTacticRecord(&table)[kTacticTableRecords] = m_tactics;
  // Cleared before the early return, so no unit pointers from an earlier call remain when there is
  // no unit list or driver.
  for (AiTacticRecord& r : table) r = AiTacticRecord{};
  BattleAiDriver* ai = Driver();
  if (m_units == nullptr || ai == nullptr) return;
  const CKeyedList& units = *m_units;
  CKeyedList work(&ai->node_pool());
  int32_t n = 0;
  const int32_t penalty_value = GetAdjustParamValue(kPenaltyTuning);
  // The row number n goes into the low byte of the key, so kTacticTableRecords must not exceed
  // 256.
  for (KeyedListNode* node = units.m_head.m_next; node != nullptr && n < kTacticTableRecords; node = node->m_next) {
    CUnitFormation* u = AsUnit(node->m_ptr);
    if (u == nullptr) continue;
    const CTactics* t = TacticOf(u);
    if (t == nullptr) continue;
    const int32_t id = u->GetTacticId();
    const AiTacticFields f = ReadAiTacticFields(t);
    int32_t penalty = 0;
    // If some target already has this tactic's effect, a tactic without an area is dropped for
    // this pass, while an area tactic stays in with lowered priority.
    if (AnyUnit(&u->m_contacts[kTacticTargets], [&](const CUnitFormation* v) { return v->HasTacticEffect(id) != 0; })) {
      if (!f.area) continue;
      penalty = -penalty_value;
    }
    // Clamped at 0 because a negative value cast to unsigned would fill the high bits of the key
    // and upset the ranking.
    const int32_t prio = std::max(0, ai->tactic_ai(id).priority + penalty);
    const int32_t ability = f.third_ability ? u->GetIntelligence() : u->GetStrength();
    // Priority outweighs ability, and ability outweighs the row number. Priority 5, ability 80 and
    // row 3 give 327680 + 20480 + 3 = 348163. Ability has to stay below 256, or it spills into the
    // priority bits.
    const uint32_t key =
        static_cast<uint32_t>(prio) << 16 | static_cast<uint32_t>(ability) << 8 | static_cast<uint32_t>(n);
    table[n] = {id, u, f.cost, static_cast<int32_t>(key)};
    work.Add(u, static_cast<int32_t>(key), true);
    ++n;
  }
  work.SortByKey(false);
  for (KeyedListNode* node = work.m_head.m_next; node != nullptr; node = node->m_next) {
    // The low byte leads back to the table row: 348163 & 0xFF is 3.
    const int32_t index = node->m_key & 0xFF;
    if (index >= n) continue;
    const AiTacticRecord& r = table[index];
    if (CheckTacticCondition(r) == 0) continue;
    // The first row whose condition holds ends the pass even when its gauge is short of the cost.
    // The side then waits for that tactic rather than spending on one ranked lower.
    if (Gauge(r.unit->m_commander) >= r.cost) {
      const int32_t slot = r.unit->m_slot;
      IssueCommand(kAiCmdTactic, &slot, 1, side, 1);
    }
    return;
  }
}

// Applies the checks common to all tactics, then hands over to TacticCondition with the condition
// kind the driver holds for this tactic.
int CBtlAlgoCommon::CheckTacticCondition(const AiTacticRecord& record) {
  CUnitFormation* u = record.unit;
  if (u == nullptr || u->CanUseTactic() == 0) return 0;
  // Units per side that are neither in camp nor withdrawing. The own count caps the number of
  // targets demanded below.
  int32_t active[2] = {};
  if (const CKeyedList* all = CurrentWorld()->units().GetAllList(); all != nullptr) {
    for (KeyedListNode* n = all->m_head.m_next; n != nullptr; n = n->m_next) {
      const CUnitFormation* v = AsUnit(n->m_ptr);
      const int s = v != nullptr ? v->GetSide() : -1;
      if ((s == 0 || s == 1) && !OnCampOrder(v)) ++active[s];
    }
  }
  const int side = u->GetSide();
  const int32_t own_count = side == 0 || side == 1 ? active[side] : 0;
  // Up to a gauge of 150 the tactic must reach enough targets: three for range kind 0, two for
  // range kind 1, but never more than the side has active units. With two active units, range kind
  // 0 also needs just two. Above 150 the target count no longer matters.
  if (Gauge(u->m_commander) <= 150) {
    const AiTacticFields f = ReadAiTacticFields(TacticOf(u));
    const int32_t targets = u->m_contacts[kTacticTargets].count();
    if (f.range_kind == 0 && targets < std::min(3, own_count)) return 0;
    if (f.range_kind == 1 && targets < std::min(2, own_count)) return 0;
  }
  BattleAiDriver* ai = Driver();
  return ai != nullptr ? TacticCondition(ai->tactic_ai(record.tactic).condition_kind, u, side) : 0;
}

// Evaluates one condition kind for u. Most kinds ask whether some unit in u's tactic target list
// fits a predicate, so an empty list fails them. An unknown kind, a null unit or a missing driver
// gives 0.
int TacticCondition(int32_t kind, CUnitFormation* u, int side) {
  BattleAiDriver* ai = CurrentAi();
  if (ai == nullptr || u == nullptr) return 0;
  const CKeyedList* T = &u->m_contacts[kTacticTargets];
  const int32_t rechosen = ai->GetAIState().offence_rechosen;
  const auto targets = [](int kind_wanted) {
    return [kind_wanted](const CUnitFormation* v) { return TargetKind(v) == kind_wanted; };
  };
  const auto targets_structure = [](const CUnitFormation* v) {
    return TargetKind(v) == kKindGate || TargetKind(v) == kKindHeadQuarters;
  };
  const auto prefers = [](const CUnitFormation* v) { return TargetKind(v) == kKindUnit && AiTargetPreference(v) == 2; };
  const auto in_contact = [](const CUnitFormation* v) { return v->m_contacts[kMelee].count() != 0; };
  // Nothing in the unit's sight list while its moved flag is set.
  const bool idle_unseen = u->m_contacts[kInSight].count() == 0 && (u->m_flags & kUnitMoved) != 0;
  bool holds = false;
  switch (kind) {
    case 0:
      holds = AnyUnit(T, targets(kKindUnit));
      break;
    case 1:
    case 6:
      holds = AnyUnit(T, targets_structure);
      break;
    case 2:
    case 3: {
      // A negative modifier sum on a target also satisfies the condition: strength for kind 2,
      // intelligence for kind 3.
      holds = EnemyInSightWithCategory(u, kind == 2 ? 6 : 5) || AnyUnit(T, [kind](const CUnitFormation* v) {
                UnitModifiers m;
                v->CollectModifiers(&m);
                return (kind == 2 ? m.m_str_sum : m.m_int_sum) < 0;
              });
      break;
    }
    case 4:
      holds = AnyUnit(T, HasOrderTarget);
      break;
    case 5:
    case 11:
    case 14:
      holds = true;
      break;
    case 7:
      holds = Kind7(u, side);
      break;
    case 8: {
      const CBtlObjHeadQuarters* own = GetHeadQuarters(side);
      // Looks for a target in ranged mode that is not on the own headquarters' watch list. Without
      // an own headquarters, ranged mode alone is enough.
      holds = AnyUnit(T, [own](const CUnitFormation* v) {
        return (v->m_flags & kUnitRangedMode) != 0 && (own == nullptr || own->m_watchList.Find(v) == nullptr);
      });
      break;
    }
    case 9:
      holds = EnemyInSightWithCategory(u, 5);
      break;
    case 10: {
      if (AnyUnit(T, [](const CUnitFormation* v) {
            return TargetKind(v) == kKindHeadQuarters ||
                   (TargetKind(v) == kKindUnit && (v->m_flags & kUnitBroken) != 0);
          })) {
        holds = true;
        break;
      }
      int64_t troops = 0, capacity = 0;
      // The callback returns false each time so that every target enters the sums.
      AnyUnit(T, [&](const CUnitFormation* v) {
        troops += v->m_troops;
        capacity += v->m_troops_max;
        return false;
      });
      // The targets together must be below 30 percent of capacity: with 10000 capacity, 2999
      // troops give 9996 and pass, 3000 give 10000 and fail. Their total must also be below the
      // caster's own troops. An empty target list fails, since 0 < 0 is false.
      holds = troops * 10 / 3 < capacity && troops < u->m_troops && !EnemyInSightWithCategory(u, 9);
      break;
    }
    case 12:
      holds =
          AnyUnit(T, [](const CUnitFormation* v) { return HasOrderTarget(v) && v->m_troops * 2 < v->m_troops_max; });
      break;
    case 13: {
      const CUnitFormation* target = TargetKind(u) == kKindUnit ? AsUnit(u->m_orders.Top().target) : nullptr;
      // Either finding rules the tactic out before the two positive tests below are tried.
      if ((target != nullptr && target->HasSkill(17)) || EnemyInSightWithCategory(u, 9)) break;
      holds = (target != nullptr && (target->m_flags & (kUnitConfused | kUnitBroken)) == 0) ||
              (idle_unseen && rechosen == 0);
      break;
    }
    case 15: {
      if ((AiFlags(u) & kAiPosted) != 0) break;
      // Side 0 with offence_rechosen at zero needs only the idle test. Otherwise the unit must
      // also be committed to the headquarters under strategy index 0 or 5.
      if (side == 0 && rechosen == 0) {
        holds = idle_unseen;
      } else {
        const int32_t k = ai->GetStrategyIndex(side);
        holds = idle_unseen && k != 3 && k != 4 && (AiFlags(u) & kAiCommittedHq) != 0 && (k == 0 || k == 5);
      }
      break;
    }
    case 16:
      holds = AnyUnit(T, [](const CUnitFormation* v) { return (v->m_flags & kUnitRangedMode) != 0; });
      break;
    case 17:
      holds = EnemyInSightWithCategory(u, 6) || AnyUnit(T, prefers);
      break;
    case 18:
    case 19:
    case 20:
      holds = AnyUnit(T, prefers);
      break;
    case 21:
      holds = AnyUnit(T, in_contact);
      break;
    case 22:
      holds =
          AnyUnit(T, in_contact) || (rechosen == 0 && AnyUnit(T, [u](const CUnitFormation* v) {
                                       return v->m_contacts[kInSight].count() != 0 && (u->m_flags & kUnitMoved) != 0;
                                     }));
      break;
    case 23: {
      // A side other than 0 or 1 has no level entry and uses 2.
      const int32_t level = side == 0 || side == 1 ? ai->GetAIState().level[side] : 2;
      holds = AnyUnit(T, [level](const CUnitFormation* v) {
        if (AiTargetPreference(v) == 3) return false;
        if ((v->m_flags & kUnitRangedMode) != 0 && v->m_unit_type == 0) return false;
        const CUnitFormation* w = TargetKind(v) == kKindUnit ? AsUnit(v->m_orders.Top().target) : nullptr;
        if (w == nullptr || (w->m_flags & kUnitBroken) != 0) return false;
        // The range test comes first because shifting by a negative or too large type is
        // undefined. Types outside 0 to 4 count as not avoided. With a mask of binary 110, type 2
        // is refused and type 0 accepted.
        return w->m_unit_type < 0 || w->m_unit_type > 4 || ((AiAvoidedTypes(v, level) >> w->m_unit_type) & 1u) == 0;
      });
      break;
    }
    default:
      break;  // no such condition
  }
  return holds ? 1 : 0;
}

// Issues the command for the side's plan once its step and condition allow. It does not mark the
// plan as used itself.
void CBtlAlgoCommon::TrySecretPlan(int side) {
  if (side != 0 && side != 1) return;
  const BattleState& st = St();
  const SecretPlanSlot& slot = st.m_plans[side];
  if (slot.m_plan == -1 || slot.m_plan_used != 0) return;
  // The division drops the remainder, so a tuning value of 250 means step 2. The negative step
  // test must precede the cast, which would turn -1 into a huge step.
  const uint32_t start = static_cast<uint32_t>(GetAdjustParamValue(kPlanStartTuning)) / 100u;
  if (st.m_step < 0 || static_cast<uint32_t>(st.m_step) < start) return;
  if (SecretPlanCondition(slot.m_plan, side) == 0) return;
  const int32_t params[2] = {side, slot.m_plan};
  IssueCommand(kAiCmdSecretPlan, params, 2, side, 1);
}

// Evaluates one plan for a side, which must be 0 or 1 because it indexes the per-side arrays and
// gives the enemy as 1 - side. Ids without a case return 0.
int SecretPlanCondition(int32_t plan, int side) {
  BattleAiDriver* ai = CurrentAi();
  if (ai == nullptr || (side != 0 && side != 1)) return 0;
  const BattleState& st = St();
  const int e = 1 - side;
  const CKeyedList* own = SideList(side);
  const CKeyedList* enemy = SideList(e);
  const CBtlObjHeadQuarters* own_hq = GetHeadQuarters(side);
  const CBtlObjHeadQuarters* enemy_hq = GetHeadQuarters(e);
  CBtlAlgoMapInfo* m = ai->map_information();
  // Without map information the gate line counts as open, so plans are not held back for lack of
  // it.
  const auto gate_line_open = [m](int s) { return m == nullptr || m->IsGateLineOpen(s) != 0; };
  const auto engaged = [](const CUnitFormation* v) {
    return v->m_contacts[kMelee].count() != 0 || TargetKind(v) == kKindUnit;
  };
  bool holds = false;
  switch (plan) {
    case 10: {
      if (st.m_step < 2000) break;
      bool threat = false;
      // Each side owns ten commander codes: with e = 1 the loop covers 10 to 19. A commander is a
      // threat with a gauge of at least 60 and a unit whose tactic costs at least 60.
      for (int32_t c = e * 10; c < e * 10 + 10 && !threat; ++c) {
        if (Gauge(c) < 60) continue;
        threat = AnyUnit(CurrentWorld()->units().GetCommanderList(c), [](const CUnitFormation* v) {
          const CTactics* t = TacticOf(v);
          return t != nullptr && ReadAiTacticFields(t).cost >= 60;
        });
      }
      holds = threat && AnyUnit(own, engaged);
      break;
    }
    case 11:
      holds = st.m_step >= 30 && st.m_total_strength[e] >= st.m_total_strength[side];
      break;
    case 12: {
      // A closed enemy gate line or a single concealed own unit rules the plan out, whatever the
      // tests below would say.
      if (!gate_line_open(e) ||
          AnyUnit(own, [](const CUnitFormation* v) { return (v->m_flags & kUnitConcealed) != 0; }))
        break;
      // One of three triggers is enough: an own unit sent home while in melee, the enemy's plan 11
      // being active, or the enemy's spotted count rising from zero.
      holds = AnyUnit(own,
                      [](const CUnitFormation* v) {
                        return (AiFlags(v) & kAiSentHome) != 0 && v->m_contacts[kMelee].count() != 0;
                      }) ||
              st.m_plans[e].m_plan_active == 11 ||
              (m != nullptr && m->m_prev_units_spotted[e] == 0 && m->m_units_spotted[e] != 0);
      break;
    }
    case 13:
      holds = AnyUnit(enemy, [](const CUnitFormation* v) {
        return TargetKind(v) == kKindGate || TargetKind(v) == kKindHeadQuarters;
      });
      break;
    case 14: {
      // This plan needs an own headquarters that is not under attack and has an empty watch list.
      if (own_hq == nullptr || own_hq->m_attacked != 0 || own_hq->m_watchList.count() != 0) break;
      if (st.m_hq_strength[side] < GetAdjustParamValue(kPlan14Tuning)) break;
      if (AnyUnit(own, BrokenAndShaken)) {
        holds = true;
        break;
      }
      int64_t reference = 0, troops = 0;
      AnyUnit(own, [&](const CUnitFormation* v) {
        if (Fights(v)) {
          reference += v->m_troops_start;
          troops += v->m_troops;
        }
        return false;
      });
      // The fighting units must have started with at least a fifth of the headquarters strength
      // and lost at least a quarter of that start. With strength 20000, start 5000 and 3700 left,
      // 25000 >= 20000 and 4 * 1300 = 5200 >= 5000, so it holds.
      holds = 5 * reference >= st.m_hq_strength[side] && 4 * (reference - troops) >= reference;
      break;
    }
    case 15: {
      if (own_hq == nullptr || own_hq->m_attacked == 0) break;
      // A weak headquarters settles it at once, provided the side as a whole still has at least
      // 2001.
      if (st.m_hq_strength[side] <= 1499 && st.m_total_strength[side] >= 2001) {
        holds = true;
        break;
      }
      // Spotted power near the own headquarters per side, and the side's
      // own spotted power elsewhere.
      int32_t near[2] = {}, elsewhere = 0;
      const int32_t hq_region = RegionAt(own_hq->m_centerPos);
      const CellPos hq_cell = PosToGridPos(own_hq->m_centerPos);
      if (const CKeyedList* all = CurrentWorld()->units().GetAllList(); all != nullptr) {
        for (KeyedListNode* n = all->m_head.m_next; n != nullptr; n = n->m_next) {
          const CUnitFormation* v = AsUnit(n->m_ptr);
          const int s = v != nullptr ? v->GetSide() : -1;
          if ((s != 0 && s != 1) || (v->m_flags & kUnitSpotted) == 0) continue;
          // Near means the same region and a short route, so a unit close by in another region
          // counts as elsewhere. Enemy power elsewhere is not summed.
          const bool is_near = RegionAt(v->LeaderPos()) == hq_region &&
                               GetCellRouteDistance(PosToGridPos(v->LeaderPos()), hq_cell) < 2048000;
          if (is_near)
            near[s] += GetUnitPower(v);
          else if (s == side)
            elsewhere += GetUnitPower(v);
        }
      }
      // The defenders must be outmatched and stronger help must exist elsewhere. Own 300 against
      // 500 near, with 400 elsewhere, holds; with only 200 elsewhere it does not.
      holds = (near[side] < near[e] && near[side] < elsewhere) || AnyUnit(own, BrokenAndShaken);
      break;
    }
    case 16: {
      if (enemy_hq == nullptr || enemy_hq->m_spotted == 0) break;
      const int32_t in_camp = CountUnits(enemy, [](const CUnitFormation* v) { return v->TopOrder() == kOrderInCamp; });
      const bool named = AnyUnit(enemy, [](const CUnitFormation* v) {
        const int32_t id = v->m_officer != nullptr ? v->m_officer->m_officer_id : -1;
        return v->TopOrder() == kOrderInCamp && (id == 437 || id == 165);
      });
      // Two enemy units in camp are required, or one if the enemy has just one unit. A unit in
      // camp under either officer id above is enough alone.
      holds = in_camp >= std::min(2, enemy != nullptr ? enemy->count() : 0) || named;
      break;
    }
    case 17: {
      // Side 1 behind its closed gate line needs at least one unit outside region 0 before
      // engagements are counted.
      if (side == 1 && !gate_line_open(1) &&
          !AnyUnit(own, [](const CUnitFormation* v) { return RegionAt(v->LeaderPos()) != 0; }))
        break;
      holds = CountUnits(own, engaged) >= std::min(2, own != nullptr ? own->count() : 0);
      break;
    }
    case 18:
      holds = AnyUnit(own,
                      [](const CUnitFormation* v) {
                        return (v->m_flags & kUnitBroken) != 0 && v->m_contacts[kMelee].count() != 0;
                      }) ||
              (own_hq != nullptr && AnyUnit(enemy, [own_hq](const CUnitFormation* v) {
                 // Less than a fifth of full troops: of 2500, 499 gives 2495 and passes, 500 does
                 // not. The enemy must also be in melee and more than 2048000 from the own
                 // headquarters.
                 return Distance(v->LeaderPos(), own_hq->m_centerPos) > 2048000 && v->m_troops * 5 < v->m_troops_max &&
                        v->m_contacts[kMelee].count() != 0;
               }));
      break;
    case 19: {
      if (enemy_hq == nullptr) break;
      // Uses the unit distance, not the route distance taken for plan 15.
      const auto near = [enemy_hq](const CUnitFormation* v) {
        return Distance(v->LeaderPos(), enemy_hq->m_centerPos) <= 2048000;
      };
      const bool broken =
          AnyUnit(enemy, [&](const CUnitFormation* v) { return near(v) && (v->m_flags & kUnitBroken) != 0; });
      // Weak enemies must be spotted and below 30 percent of full troops, whereas a broken one
      // near the headquarters counts without being spotted.
      const int32_t weak = CountUnits(enemy, [&](const CUnitFormation* v) {
        return near(v) && (v->m_flags & kUnitSpotted) != 0 && v->m_troops * 10 / 3 < v->m_troops_max;
      });
      holds = broken || weak >= std::min(2, enemy != nullptr ? enemy->count() : 0);
      break;
    }
    default:
      break;  // ids outside 10..19 have no condition
  }
  return holds ? 1 : 0;
}

}  // namespace battle::ai
