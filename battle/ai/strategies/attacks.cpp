/*
 * Picks targets for a side's free units by testing route distance, summed power, gate state and
 * key-point marks, then writes the target and a timer to the unit's AI record. ForEachGroup and
 * ForEachUnit carry the iteration and allow the body to take units out of the caller's list.
 * Because an assigned unit leaves that list, the order in which a strategy calls the operations is
 * their priority. FortsToCapture has to fill the fort list before CaptureForts consumes it.
 */
#include "battle/ai/strategies/attacks.h"

#include "battle/ai/strategies/strategy_helpers.h"
#include "battle/ai/strategies/strategy_common.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "battle/ai/driver.h"
#include "battle/ai/map_info.h"
#include "battle/field/field_objects.h"
#include "battle/field/geometry.h"
#include "battle/field/keyed_list.h"
#include "battle/field/line_walks.h"
#include "battle/field/obj_manager.h"
#include "battle/field/terrain_grid.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"

namespace battle::ai {

namespace {

// Search flags of the line tests.
constexpr uint32_t kHqLineFlags = 832;
constexpr uint32_t kFortLineFlags = 2880;

// The long-range bit of a tactic's flag word (the fourth flag).
constexpr uint32_t kLongRangeBit = 1u << (gamedata::tactic::kFirstFlagBit + 3);

// The AI's own node pool (the strategy's, else the driver's).
KeyedListNodePool* AiPool() { return &CBtlAlgoCommon::Driver()->node_pool(); }

uint32_t Bit(const CUnitFormation* u) { return 1u << (u->m_slot & 31); }

// max(1, range value) x 15360 / 10, in 64 bits and clamped.
int32_t AttackReach(const CUnitFormation* u) {
  // One range step is worth 1536 distance units, so range 10 gives 15360. In 32 bits the product
  // would already overflow for a range above 139810, before the division by 10.
  const int64_t v = static_cast<int64_t>(AiRangeValue(u)) * 15360 / 10;
  return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
}

// Callers compare this with 9 and kNoKeyPoint and use it as an index into the key-point records.
int32_t NearestPoint(const CUnitFormation* u) { return u->m_reserved_a; }

// Without map information no point counts as threatened.
bool Threatened(int32_t k) {
  CBtlAlgoMapInfo* m = CBtlAlgoCommon::MapInfo();
  return m != nullptr && (m->PointFlags(k) & kPointThreatened) != 0;
}

// Missing map information, or a side other than 0 and 1, reads as front 0, the value for which
// AssignTargets applies no gate restrictions.
int32_t Front(int side) {
  CBtlAlgoMapInfo* m = CBtlAlgoCommon::MapInfo();
  return m != nullptr && (side == 0 || side == 1) ? m->m_front[side] : 0;
}

// Points and lines outside the table read as unmarked, so a front can be passed in without
// clamping it first.
uint8_t LineMark(int32_t k, int32_t line) {
  CBtlAlgoMapInfo* m = CBtlAlgoCommon::MapInfo();
  if (m == nullptr || m->m_records == nullptr || k < 0 || k >= kKeyPointCount || line < 0 || line >= kMapLines)
    return 0;
  return m->m_records[k].line_mark[line];
}

// The units of a group: the first unit and every unit whose slot bit is in
// its group mask, in the all-units order.
int GroupOf(CUnitFormation* first, CUnitFormation* (&members)[kAiUnitSlots]) {
  // The unit's own bit is added, but the loop skips it by pointer because it is already member 0.
  // Members come from the all-units list, so a group can contain units that the caller's list does
  // not hold.
  const uint32_t mask = CBtlAlgoCommon::Ai(first).group_mask | Bit(first);
  int n = 0;
  members[n++] = first;
  const CKeyedList* all = CurrentWorld()->units().GetAllList();
  for (KeyedListNode* node = all != nullptr ? all->m_head.m_next : nullptr; node != nullptr; node = node->m_next) {
    CUnitFormation* u = AsUnit(node->m_ptr);
    if (u == nullptr || u == first || (mask & Bit(u)) == 0 || n >= kAiUnitSlots) continue;
    members[n++] = u;
  }
  return n;
}

// Walks `units` group by group: `fn`(members, count) for the first unit
// still in the working copy; the whole group then leaves the copy.
template <class Fn>
void ForEachGroup(const CKeyedList* units, Fn&& fn) {
  // Grouping runs on a copy so that `fn` may remove units from the caller's list. The first unit
  // belongs to its own group, so a pass shortens the copy and the loop ends.
  CKeyedList work(AiPool());
  work.InitCopy(*units);
  while (work.m_head.m_next != nullptr) {
    CUnitFormation* first = AsUnit(work.m_head.m_next->m_ptr);
    // An entry that is not a unit has no group; it is dropped here, or the loop would meet the
    // same head again and again.
    if (first == nullptr) {
      work.Remove(work.m_head.m_next->m_ptr, kKeyedListAnyKey);
      continue;
    }
    CUnitFormation* members[kAiUnitSlots] = {};
    const int n = GroupOf(first, members);
    for (int i = 0; i < n; ++i) work.Remove(members[i], kKeyedListAnyKey);
    fn(members, n);
  }
}

int32_t GroupPower(CUnitFormation* const* members, int n) {
  int32_t sum = 0;
  for (int i = 0; i < n; ++i) sum += GetUnitPower(members[i]);
  return sum;
}

// The next node is read before the body runs, so the body may take the
// unit out of the list.
template <class Fn>
void ForEachUnit(CKeyedList* units, Fn&& fn) {
  KeyedListNode* next = nullptr;
  for (KeyedListNode* n = units->m_head.m_next; n != nullptr; n = next) {
    next = n->m_next;
    if (CUnitFormation* u = AsUnit(n->m_ptr); u != nullptr) fn(u);
  }
}

// The flag word is stored little-endian, hence the explicit load. A unit without a tactic or a
// tactic record counts as having no long-range tactic.
bool HasLongRangeTactic(const CUnitFormation* u) {
  const CTactics* t = GetTactics(u->GetTacticId());
  return t != nullptr && t->record() != nullptr &&
         (gamedata::LoadLe32(t->record() + gamedata::tactic::kFlagWord) & kLongRangeBit) != 0;
}

// Without a terrain grid a cell reads as having no flags: restricted-cell tests then pass, while
// FortsToCapture finds no fort for side 0.
uint32_t CellFlagsAt(FieldPos p) {
  CBtlTerrainGrid* grid = TerrainGrid();
  return grid != nullptr ? grid->GetCellAtPos(p)->m_flags : 0;
}

// Searches by pointer; -1 covers both an unknown object and a missing object manager. CaptureForts
// packs the slot into the low byte of its sort key.
int32_t FortSlotOf(const IBtlFocusableObj* fort) {
  CBtlObjManager* objects = ObjManager();
  for (int32_t i = 0; objects != nullptr && i < kFortSlots; ++i)
    if (objects->forts[i] == fort) return i;
  return -1;
}

}  // namespace

// The floor of 1 keeps the distances derived from it above zero for a unit with no sight range.
int32_t AiRangeValue(const CUnitFormation* unit) { return std::max(1, unit->m_sight_range); }

int32_t AiApproachRadius(const CUnitFormation* unit) { return unit->m_range; }

int32_t AiTargetPreference(const CUnitFormation*) { return 0; }

// Looks for marks of the opposing side, 1 - side, in the leader's cell. A unit without a leader
// cell reads as unoccupied.
bool AiLeaderCellOccupied(const CUnitFormation* unit) {
  const BtlTerrainCell* cell = unit->GetLeaderCell();
  const int side = unit->GetSide();
  return cell != nullptr && (side == 0 || side == 1) && IsSideMarkedInCell(cell, 1 - side, 0) != 0;
}

// With the preference mode at 0 the mask holds just the type that beats the unit's own: type 0
// gives 2 (bit 1), type 1 gives 4 (bit 2), type 2 gives 1 (bit 0), types 3 and 4 give 0. Level 0
// avoids nothing, so matchups play no part there.
uint32_t AiAvoidedTypes(const CUnitFormation* unit, int32_t level) {
  const int32_t m = AiTargetPreference(unit);
  if (m == 3 || level == 0) return 0;
  const int32_t t = unit->m_unit_type;
  // Type 0 is beaten by 1, type 1 by 2, type 2 by 0; 3 and 4 by none.
  const int32_t beaten_by = t == 0 ? 1 : t == 1 ? 2 : t == 2 ? 0 : -1;
  uint32_t avoided = 0;
  for (int32_t i = 0; i < 5; ++i)
    if (m == 2 || (m == 1 && i == t) || i == beaten_by) avoided |= 1u << i;
  return avoided;
}

// Weighs a type 2 unit against the summed power of the enemies whose top order targets it, leaving
// out those in ranged mode. A unit of power 100 stays against 60 and 40, since a tie holds, and
// goes home against 60 and 41.
void CBtlAlgoCommon::WithdrawOutnumberedArchers(CKeyedList* units, CKeyedList* enemies) {
  if (units == nullptr || enemies == nullptr) return;
  ForEachUnit(units, [&](CUnitFormation* u) {
    if (u->m_unit_type != 2) return;
    int32_t power = 0;
    for (KeyedListNode* n = enemies->m_head.m_next; n != nullptr; n = n->m_next) {
      const CUnitFormation* e = AsUnit(n->m_ptr);
      if (e != nullptr && e->m_orders.Top().target == u && (e->m_flags & kUnitRangedMode) == 0)
        power += GetUnitPower(e);
    }
    if (power <= GetUnitPower(u)) return;
    IBtlFocusableObj* home = ChooseHomeObjective(u);
    // Without a home objective the unit stays in the list for later operations.
    if (home == nullptr) return;
    AiUnitRecord& r = Ai(u);
    r.target = home;
    StartTimer(u, 10000);
    units->Remove(u, kKeyedListAnyKey);
  });
}

// Judges whole groups: one gives way when the enemies near it or in melee with it total more than
// three times its power. A group of 100 holds against 300 and falls back at 301.
void CBtlAlgoCommon::FallBackOutnumbered(CKeyedList* units, CKeyedList* enemies) {
  if (units == nullptr || units->count() == 0) return;
  ForEachGroup(units, [&](CUnitFormation* const* members, int n) {
    IBtlFocusableObj* home = ChooseHomeObjective(members[0]);
    if (home == nullptr) return;
    // Each enemy counts once, however many members it is near or touches.
    CKeyedList near(AiPool());
    for (KeyedListNode* e = enemies != nullptr ? enemies->m_head.m_next : nullptr; e != nullptr; e = e->m_next) {
      const CUnitFormation* enemy = AsUnit(e->m_ptr);
      if (enemy == nullptr) continue;
      for (int i = 0; i < n; ++i) {
        const int32_t reach = AiRangeValue(members[i]) * 15 / 10;
        if (GetRouteDistance(members[i]->LeaderPos(), enemy->LeaderPos()) < reach) {
          near.Add(e->m_ptr, 0, false);
          break;
        }
      }
    }
    for (int i = 0; i < n; ++i) near.AddAll(members[i]->m_contacts[kMelee], false);
    if (GroupPower(members, n) * 30 / 10 >= SumUnitPower(near)) return;
    for (int i = 0; i < n; ++i) {
      AiUnitRecord& r = Ai(members[i]);
      // A member that already has a target or is committed keeps what it has, even though its
      // power was counted for the group.
      if ((r.flags & kAiCommittedHq) != 0 || r.target != nullptr) continue;
      r.target = home;
      StartTimer(members[i], 10000);
      units->Remove(members[i], kKeyedListAnyKey);
    }
  });
}

// Sends single units, judged in two distance bands. Up to range x 1024 the line test decides;
// beyond that and below range x 4096 the unit must be stronger than `enemy_power` and have fewer
// than two melee contacts. For range 10 the first band ends at 10240 and the second just short of
// 40960.
void CBtlAlgoCommon::AttackHeadquarters(CKeyedList* units, IBtlFocusableObj* enemy_hq, int32_t enemy_power) {
  if (units == nullptr || enemy_hq == nullptr) return;
  const FieldPos hq = enemy_hq->GetPosition(nullptr);
  CBtlTerrainGrid* grid = TerrainGrid();
  ForEachUnit(units, [&](CUnitFormation* u) {
    const int64_t r = AiRangeValue(u);
    const FieldPos at = u->LeaderPos();
    const int64_t d = GetRouteDistance(at, hq);
    bool ok = false;
    if (d > r * 1024) {
      ok = d < r * 4096 && enemy_power < GetUnitPower(u) && u->m_contacts[kMelee].count() < 2;
    } else {
      FieldPos out;
      ok = grid != nullptr && FindBlockedCellOnLine(at, grid, hq, &out, u, kHqLineFlags) != 0;
    }
    if (!ok) return;
    // The key point can still hold the unit back. Side 0 needs the gate line open and a nearest
    // point other than 9. Side 1 may go from point 9 at once; from another known point it needs
    // that point marked on its front line and not threatened.
    const int32_t k = NearestPoint(u);
    const int side = u->GetSide();
    if (side == 0) {
      ok = k != 9 && GateLineOpen(1);
    } else if (side == 1) {
      ok = k != kNoKeyPoint && (k == 9 || (LineMark(k, Front(side)) != 0 && !Threatened(k)));
    }
    if (!ok) return;
    AiUnitRecord& rec = Ai(u);
    rec.target = enemy_hq;
    StartTimer(u, 10000);
    units->Remove(u, kKeyedListAnyKey);
  });
}

// Sends whole groups. A return inside the member loop leaves the lambda, so one member that fails
// a test holds back its entire group, while the other groups are still tried.
void CBtlAlgoCommon::AssaultHeadquarters(int side, CKeyedList* units, IBtlFocusableObj* target, int32_t enemy_power) {
  if (units == nullptr || target == nullptr) return;
  const BattleState& st = CurrentWorld()->state();
  // Side 1 makes no assault in a tutorial battle unless the battle is online.
  if (side == 1 && st.m_tutorial != 0 && !IsOnlineBattle(st)) return;
  ForEachGroup(units, [&](CUnitFormation* const* members, int n) {
    for (int i = 0; i < n; ++i) {
      const int32_t k = NearestPoint(members[i]);
      if (side == 0) {
        if (k == 9 || !GateLineOpen(1)) return;
      } else if (side == 1 && k != kNoKeyPoint && k != 9) {
        if (Threatened(k)) return;
        // One melee contact with an enemy that is not in ranged mode is enough to hold the group.
        for (KeyedListNode* e = members[i]->m_contacts[kMelee].m_head.m_next; e != nullptr; e = e->m_next) {
          const CUnitFormation* enemy = AsUnit(e->m_ptr);
          if (enemy != nullptr && (enemy->m_flags & kUnitRangedMode) == 0) return;
        }
        if (LineMark(k, Front(side)) == 0) return;
      }
    }
    // The group needs more than a third of the enemy's power: 100 goes against 299 but not against
    // 300.
    if (enemy_power >= GroupPower(members, n) * 30 / 10) return;
    for (int i = 0; i < n; ++i) {
      // Unlike in FallBackOutnumbered, a target the member already holds is replaced. The timer is
      // twice the one AttackHeadquarters gives.
      AiUnitRecord& r = Ai(members[i]);
      r.target = target;
      StartTimer(members[i], 20000);
      units->Remove(members[i], kKeyedListAnyKey);
    }
  });
}

// The list is cleared first, so it ends up empty rather than stale when the object manager or the
// own headquarters is missing. A fort qualifies if `side` does not hold it, no leader of that side
// stands in it and it passes the side's own terrain or front test. The key is its straight
// distance from the own headquarters.
void CBtlAlgoCommon::FortsToCapture(int side, CKeyedList* list) {
  if (list == nullptr) return;
  list->Clear();
  BattleWorld* world = CurrentWorld();
  CBtlObjManager* objects = ObjManager();
  const CBtlObjHeadQuarters* own = GetHeadQuarters(side);
  if (objects == nullptr || own == nullptr) return;
  const BattleState& st = world->state();
  const CKeyedList* own_units = world->units().GetSideList(side);
  CBtlAlgoMapInfo* m = CBtlAlgoCommon::MapInfo();
  for (int32_t slot = 0; slot < kFortSlots; ++slot) {
    CBtlObjFort* fort = objects->forts[slot];
    if (fort == nullptr || fort->GetSide() == side) continue;
    const int holder = fort->GetSide();
    if ((holder == 0 || holder == 1) && st.m_plans[holder].m_plan_active == 13) continue;
    // Side 0 goes for a fort only where the centre cell carries at least one of these two flags.
    if (side == 0 && (CellFlagsAt(fort->m_centerPos) & (CELLF_RESTRICTED | CELLF_EXPOSED)) == 0) continue;
    bool occupied = false;
    for (KeyedListNode* n = own_units != nullptr ? own_units->m_head.m_next : nullptr; n != nullptr && !occupied;
         n = n->m_next) {
      const CUnitFormation* u = AsUnit(n->m_ptr);
      occupied = u != nullptr && fort->ContainsPosition(u->LeaderPos()) != 0;
    }
    if (occupied) continue;
    if (side == 1 && m != nullptr && m->m_records != nullptr) {
      // Passed over: a key point of the fort lying only on lines beyond the
      // front.
      const int32_t f = m->m_front[1];
      // Both comparisons below include the front itself, so weight on that line sets both flags
      // and keeps the fort. A point without weights sets neither and keeps it too.
      bool beyond_only = false;
      for (int32_t k = 0; k < kKeyPointCount; ++k) {
        if (m->LinkedObject(k) != fort) continue;
        bool above = false, below = false;
        for (int32_t line = 0; line < kMapLines; ++line) {
          if (m->m_records[k].line_weight[line] == 0) continue;
          if (line >= f) above = true;
          if (line <= f) below = true;
        }
        beyond_only = above && !below;
        // The first key point linked to the fort decides; later ones are not looked at.
        break;
      }
      if (beyond_only) continue;
    }
    const FieldPos d{fort->m_centerPos.x - own->m_centerPos.x, fort->m_centerPos.y - own->m_centerPos.y};
    list->Add(fort, VectorLength(d), true);
  }
  list->SortByKey(true);
}

// Matches units and forts greedily: it lists the pairs that pass the tests, sorts them by
// distance, then walks them once, giving a unit at most one fort and a fort at most one unit. A
// nonzero `any_distance` skips the line and reach tests and sets a timer of 30000 instead of
// 10000.
void CBtlAlgoCommon::CaptureForts(int side, CKeyedList* units, CKeyedList* forts, int any_distance) {
  if (units == nullptr || forts == nullptr || units->count() == 0 || forts->count() == 0) return;
  const CBtlObjHeadQuarters* own = GetHeadQuarters(side);
  // While the own headquarters' watch list has entries, no unit is spared for forts.
  if (own != nullptr && own->m_watchList.count() != 0) return;
  CBtlTerrainGrid* grid = TerrainGrid();
  const bool bold = Driver()->GetStrategyIndex(side) == 9;
  // Pairs: the unit as the item, (distance & 0x7FFFFF00) | fort slot as the key.
  CKeyedList pairs(AiPool());
  ForEachUnit(units, [&](CUnitFormation* u) {
    if ((Ai(u).flags & kAiCommittedHq) != 0) return;
    // A unit with contacts both in sight and in melee is passed over, except under strategy 9.
    if (!bold && u->m_contacts[kInSight].count() != 0 && u->m_contacts[kMelee].count() != 0) return;
    const FieldPos at = u->LeaderPos();
    for (KeyedListNode* n = forts->m_head.m_next; n != nullptr; n = n->m_next) {
      const int32_t slot = FortSlotOf(n->m_ptr);
      if (slot < 0) continue;
      const FieldPos fp = n->m_ptr->GetPosition(nullptr);
      if (any_distance == 0) {
        FieldPos out;
        if (grid == nullptr || FindBlockedCellOnLine(fp, grid, at, &out, u, kFortLineFlags) != 0) continue;
      }
      const int32_t d = GetRouteDistance(at, fp);
      if (any_distance == 0 && d >= AttackReach(u)) continue;
      // Clearing the low byte makes room for the slot: distance 5000 (0x1388) to slot 3 gives
      // 0x1303. Distances within the same step of 256 differ only by slot, and masking the top bit
      // keeps the key non-negative. A unit is added once per fort it qualifies for, so this list
      // has to accept duplicates.
      pairs.Add(u, static_cast<int32_t>((static_cast<uint32_t>(d) & 0x7FFFFF00u) | static_cast<uint32_t>(slot)), true);
    }
  });
  pairs.SortByKey(true);
  uint32_t served = 0;
  CBtlObjManager* objects = ObjManager();
  for (KeyedListNode* n = pairs.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || (served & Bit(u)) != 0) continue;
    // The low byte gives the slot back. `objects` cannot be null here, because without the manager
    // FortSlotOf returns -1 and no pair is made.
    IBtlFocusableObj* fort = objects->forts[n->m_key & 0xFF];
    // A fort no longer in the list went to an earlier pair.
    if (fort == nullptr || forts->Find(fort) == nullptr) continue;
    AiUnitRecord& r = Ai(u);
    r.target = fort;
    StartTimer(u, any_distance != 0 ? 30000 : 10000);
    served |= Bit(u);
    units->Remove(u, kKeyedListAnyKey);
    forts->Remove(fort, kKeyedListAnyKey);
  }
}

// Gives type 0 and 2 units the nearest approach point whose m_nearest lies below their approach
// radius. Points are not reserved, so several units can get the same one. With `any_cell` 0, units
// on exposed cells are passed over with their approach mark untouched, and
// RecallFromApproachPoints reads that mark.
void CBtlAlgoCommon::ManApproachPoints(CKeyedList* units, int any_cell) {
  CBtlAlgoMapInfo* m = CBtlAlgoCommon::MapInfo();
  if (units == nullptr || m == nullptr) return;
  ForEachUnit(units, [&](CUnitFormation* u) {
    if (u->m_unit_type != 0 && u->m_unit_type != 2) return;
    const uint32_t cell = u->GetLeaderCellFlags();
    if (any_cell == 0 && (cell & CELLF_EXPOSED) != 0) return;
    const FieldPos at = u->LeaderPos();
    KeyedListNode* best = nullptr;
    CKeyedList points(AiPool());
    for (int32_t n = 0; n < m->m_approach_count; ++n) {
      if (m->m_approach[n].m_nearest >= AiApproachRadius(u)) continue;
      const FieldPos p = m->m_approach_points[n].m_pos;
      const int32_t length = VectorLength(p.x - at.x, p.y - at.y);
      // Length in steps of 256 with the point index in the low byte: 700 (0x2BC) to point 3
      // becomes 0x203, so near ties go to the lower index.
      points.Add(&m->m_approach_points[n], (length & ~0xFF) | n, true);
    }
    AiUnitRecord& r = Ai(u);
    // Cleared before the choice, so a unit that finds no point does not keep the mark from an
    // earlier cycle.
    r.flags &= ~kAiApproachPoint;
    best = points.MinKeyNode();
    if (best == nullptr) return;
    IBtlFocusableObj* target = best->m_ptr;
    int32_t timer = 10000;
    // A unit on a restricted cell that has not moved and has no order target takes a contact in
    // sight instead of the point, for a shorter time. It still gets the approach mark.
    if ((cell & CELLF_RESTRICTED) != 0 && (u->m_flags & kUnitMoved) == 0 && u->m_orders.Top().target == nullptr &&
        u->m_contacts[kInSight].count() != 0) {
      target = u->m_contacts[kInSight].MinKeyNode()->m_ptr;
      timer = 4000;
    }
    r.target = target;
    r.flags |= kAiApproachPoint;
    StartTimer(u, timer);
    units->Remove(u, kKeyedListAnyKey);
  });
}

// Offers approach points to units whose home is a main gate with durability of at least 100,
// whatever cell they stand on. Nothing happens on a map without a marked gate or once that gate
// has fallen.
void CBtlAlgoCommon::ManMarkedGates(CKeyedList* units) {
  CBtlAlgoMapInfo* m = CBtlAlgoCommon::MapInfo();
  if (units == nullptr || m == nullptr || m->m_has_marked_gate == 0 || m->m_marked_gate_fallen != 0) return;
  CKeyedList posted(AiPool());
  ForEachUnit(units, [&](CUnitFormation* u) {
    if (u->m_unit_type != 0 && u->m_unit_type != 2) return;
    const IBtlFocusableObj* home = Ai(u).home;
    if (home == nullptr || home->GetKind() != kKindGate) return;
    const auto* gate = static_cast<const CBtlObjDoor*>(home);
    if (gate->m_isMainGate != 0 && gate->m_durability >= 100) posted.Add(u, 0, true);
  });
  if (posted.count() == 0) return;
  // ManApproachPoints removes units from `posted`, not from `units`. This copy remembers who was
  // offered, so those that came back with a target can be taken out of the caller's list.
  CKeyedList manned(AiPool());
  manned.InitCopy(posted);
  ManApproachPoints(&posted, 1);
  ForEachUnit(&manned, [&](CUnitFormation* u) {
    if (Ai(u).target != nullptr) units->Remove(u, kKeyedListAnyKey);
  });
}

// Deals with units still carrying the approach mark. If enemies stand in the leader's cell the
// unit is sent to its own headquarters and keeps the mark; otherwise the mark is dropped and the
// unit stays free.
void CBtlAlgoCommon::RecallFromApproachPoints(CKeyedList* units) {
  if (units == nullptr) return;
  ForEachUnit(units, [&](CUnitFormation* u) {
    if (u->m_unit_type != 0 && u->m_unit_type != 2) return;
    AiUnitRecord& r = Ai(u);
    if ((r.flags & kAiApproachPoint) == 0) return;
    if (AiLeaderCellOccupied(u)) {
      r.target = GetHeadQuarters(u->GetSide());
      StartTimer(u, 10000);
      units->Remove(u, kKeyedListAnyKey);
    } else {
      r.flags &= ~kAiApproachPoint;
    }
  });
}

// Scores possible opponents for a unit and takes the highest key. `exclusive` ignores the unit's
// engaged contacts and hands a target out once; `unlimited` lifts the reach but confines targets
// to the zone of a base position. A unit without a candidate stays in `units` for the next
// operation.
void CBtlAlgoCommon::AssignTargets(CKeyedList* units, CKeyedList* targets, int exclusive, int unlimited, int side) {
  if (units == nullptr) return;
  CBtlAlgoMapInfo* m = CBtlAlgoCommon::MapInfo();
  const int32_t front1 = Front(1);
  const int32_t level = side == 0 || side == 1 ? Driver()->GetAIState().level[side] : 2;
  const CBtlObjHeadQuarters* own = GetHeadQuarters(side);
  // Exclusive mode crosses targets off this copy, so the caller can pass the same list to a second
  // call.
  CKeyedList copy(AiPool());
  if (targets != nullptr) copy.InitCopy(*targets);
  ForEachUnit(units, [&](CUnitFormation* u) {
    AiUnitRecord& r = Ai(u);
    if ((r.flags & kAiCommittedHq) != 0) return;
    // While side 1's front is not 0, its units get no target here if their nearest point is 0 with
    // the gate line closed, or is linked to a gate that still stands.
    if (side == 1 && front1 != 0) {
      const int32_t k = NearestPoint(u);
      if (k == 0 && !GateLineOpen(1)) return;
      const IBtlFocusableObj* linked = m != nullptr ? m->LinkedObject(k) : nullptr;
      if (linked != nullptr && linked->GetKind() == kKindGate &&
          static_cast<const CBtlObjDoor*>(linked)->m_durability > 0)
        return;
    }
    // 1.
    const bool long_range = (u->m_flags & kUnitConcealed) != 0 || HasLongRangeTactic(u);
    const FieldPos at = u->LeaderPos();
    // With the front at 0, side 1 measures the zone from its headquarters, so its units fight for
    // that zone and not for their own surroundings.
    const FieldPos base = unlimited != 0 && side == 1 && front1 == 0 && own != nullptr ? own->m_centerPos : at;
    const int32_t reach = unlimited != 0 ? INT32_MAX : AttackReach(u);
    // 2.
    const uint32_t avoided = AiAvoidedTypes(u, level);
    // 3 and 4.
    CKeyedList candidates(AiPool());
    // Engaged contacts are offered before the target list, and an object met twice keeps its first
    // key, so the top rank of a broken engaged unit is not lost.
    auto consider = [&](IBtlFocusableObj* o, bool engaged) {
      if (o == nullptr || candidates.Find(o) != nullptr) return;
      const FieldPos p = PosOf(o);
      if (unlimited != 0 && IsZoneInside(p, base) != 0) return;
      // An object on a restricted cell is open only to a unit already engaged with it, and not for
      // side 0. The next test leaves a gate to the units that have it as home.
      if ((CellFlagsAt(p) & CELLF_RESTRICTED) != 0 && (!engaged || side == 0)) return;
      if (o->GetKind() == kKindGate && o != r.home) return;
      if (GetRouteDistance(at, p) >= reach) return;
      const CUnitFormation* v = AsUnit(o);
      const int kind = o->GetKind();
      const uint32_t rank = v != nullptr && engaged && (v->m_flags & kUnitBroken) != 0 ? 3
                            : kind == kKindHeadQuarters                                ? 2
                            : kind == kKindGate                                        ? 1
                                                                                       : 0;
      const uint32_t steps = GetRouteSteps(at, p);
      const uint32_t ranged = long_range && v != nullptr && (v->m_flags & kUnitConfused) == 0 ? 1 : 0;
      const uint32_t free =
          v != nullptr && v->m_unit_type >= 0 && v->m_unit_type < 5 && ((avoided >> v->m_unit_type) & 1u) != 0 ? 0 : 1;
      // The bytes weigh in order: kind, nearness, long-range use, type not avoided. A headquarters
      // 80 steps away gives 0x02F50001 and beats a unit 40 steps away with both low bits set,
      // 0x00FA0101. An avoided type therefore matters just between candidates equal in the higher
      // bytes.
      const uint32_t key = rank << 24 | (255 - steps / 8) << 16 | ranged << 8 | free;
      candidates.Add(o, static_cast<int32_t>(key), true);
    };
    if (exclusive == 0)
      for (KeyedListNode* n = u->m_contacts[kEngaged].m_head.m_next; n != nullptr; n = n->m_next)
        consider(n->m_ptr, true);
    for (KeyedListNode* n = copy.m_head.m_next; n != nullptr; n = n->m_next) consider(n->m_ptr, false);
    // 5.
    KeyedListNode* best = candidates.MaxKeyNode();
    if (best == nullptr) return;
    IBtlFocusableObj* target = best->m_ptr;
    r.target = target;
    StartTimer(u, 10000);
    units->Remove(u, kKeyedListAnyKey);
    if (exclusive != 0) copy.Remove(target, kKeyedListAnyKey);
  });
}

}  // namespace battle::ai
