// Ordering the selected units: the commands the player's orders leave as,
// for both machines to run.
#include <algorithm>

#include "battle/commands.h"
#include "battle/field/line_walks.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"

namespace battle {

namespace {

// The cast is unchecked, so the lists passed through here must hold units and nothing else.
CUnitFormation* AsUnit(KeyedListNode* n) { return static_cast<CUnitFormation*>(n->m_ptr); }

// One bit per unit slot, the form in which commands name their units: slots 0 and 17 give 0x20001.
// Slots must stay below 32.
uint32_t MaskOf(const CKeyedList& list) {
  uint32_t mask = 0;
  for (KeyedListNode* n = list.m_head.m_next; n != nullptr; n = n->m_next) mask |= 1u << AsUnit(n)->m_slot;
  return mask;
}

// The target of an order: the position, or the centre of a headquarters,
// fort or gate under the cursor.
FieldPos TargetOf(FieldPos position, IBtlFocusableObj* under) {
  if (under != nullptr) {
    const int kind = under->GetKind();
    if (kind == kKindHeadQuarters || kind == kKindFort || kind == kKindGate) return under->GetPosition(nullptr);
  }
  return position;
}

}  // namespace

// Collects the units that can take the order in scratch_, then passes on to the waypoint or the
// move and attack path. Both read their units from scratch_ and not from a parameter, so it must
// be filled first.
void CUnitManager::OrderSelectedUnits(FieldPos position, int side, bool waypoint, IBtlFocusableObj* under_cursor) {
  if (!open_ || side < 0 || side > 1) return;
  const BattleState& st = CurrentWorld()->state();
  // 1.
  scratch_.Clear();
  int32_t camp = 0;
  for (KeyedListNode* n = sides_[side].m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    if ((u->m_ui_flags & 0x10u) == 0 || u->GetSide() != side) continue;
    if (u->TopOrder() == kOrderInCamp) {
      // While the opposing side's active plan is 16, units in camp are passed over and the rest
      // are still ordered.
      if (st.m_plans[1 - side].m_plan_active == 16) continue;
      // Key -1 sets camp units apart from field units, which get 0. The trim below removes from
      // the head and relies on the sort placing -1 first. Lured units are not added at all.
      scratch_.Add(u, -1, true);
      ++camp;
    } else if (u->m_lured_target == nullptr) {
      scratch_.Add(u, 0, true);
    }
  }
  // 2. Each departing camp unit needs a soldier of the headquarters.
  if (camp > st.m_hq_strength[side]) {
    scratch_.SortByKey(true);
    // With 5 camp units and a strength of 3, two are removed and three may leave. The count in
    // camp is not lowered in the loop, so the limit stays fixed.
    for (int32_t i = 0; i < camp - st.m_hq_strength[side] && scratch_.m_head.m_next != nullptr; ++i)
      scratch_.Remove(scratch_.m_head.m_next->m_ptr, kKeyedListAnyKey);
  }
  // 3.
  if (scratch_.count() == 0) return;
  if (waypoint) {
    OrderWaypoint(position, side, under_cursor);
  } else {
    OrderMoveOrAttack(position, side, under_cursor);
  }
}

void CUnitManager::OrderWaypoint(FieldPos position, int side, IBtlFocusableObj* under_cursor) {
  BattleWorld* world = CurrentWorld();
  if (scratch_.m_head.m_next == nullptr) return;
  const FieldPos target = TargetOf(position, under_cursor);
  CUnitFormation* first = AsUnit(scratch_.m_head.m_next);
  FieldPos free;
  first->SyncView();
  FindFreeTargetPoint(first, first->LeaderPos(), &free, target);
  // A negative x means no usable point, and the order is dropped before anything is sent or
  // marked. The point is sought for the first unit and sent for the whole mask.
  if (free.x < 0) return;
  const int32_t params[3] = {static_cast<int32_t>(MaskOf(scratch_)), free.x, free.y};
  IssueBattleCommand(kBtlCmdAddWaypoint, params, 3, side, world->state().m_paused);
  for (KeyedListNode* n = scratch_.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    // These marks are made here at once, apart from the command's own effect. A full list takes no
    // further point. StopUnitsWithWaypoints clears both the list and the flag.
    if (u->m_local_waypoints.m_count < kMaxWaypoints) u->m_local_waypoints.AppendSegment(target, {-1, -1});
    u->m_flags |= 0x20000000u;
  }
}

void CUnitManager::OrderMoveOrAttack(FieldPos position, int side, IBtlFocusableObj* under_cursor) {
  BattleWorld* world = CurrentWorld();
  BattleState& st = world->state();
  const int32_t immediate = st.m_paused;
  // An object of the player's own side is not attacked; it falls to the move branch, where a
  // headquarters, fort or gate supplies its centre as the destination.
  if (under_cursor != nullptr && under_cursor->IsAttackable() != 0 && under_cursor->GetSide() != side) {
    // 1. An attack.
    int32_t code = -1;
    // One number covers three kinds of target: units use their slot, 0 to 31, headquarters start
    // at 32 and gates at 34. Headquarters index 1 gives 33 and gate index 0 gives 34, so a
    // headquarters index must stay below 2. Other kinds leave -1.
    switch (under_cursor->GetKind()) {
      case kKindUnit:
        code = static_cast<CUnitFormation*>(under_cursor)->m_slot;
        break;
      case kKindHeadQuarters:
        code = 32 + static_cast<CBtlBaseObj*>(under_cursor)->m_index;
        break;
      case kKindGate:
        code = 34 + static_cast<CBtlBaseObj*>(under_cursor)->m_index;
        break;
      default:
        break;
    }
    const int32_t params[2] = {static_cast<int32_t>(MaskOf(scratch_)), code};
    IssueBattleCommand(kBtlCmdAttack, params, 2, side, immediate);
    PlayOrderVoice();
    world->presentation()->PlayEffect(under_cursor, 40, under_cursor->GetPosition(nullptr), 3, -1);
    world->presentation()->ShowMiniMapMarker(under_cursor->GetPosition(nullptr));
  } else {
    // 2. A move.
    const FieldPos target = TargetOf(position, under_cursor);
    CBtlObjHeadQuarters* own = GetHeadQuarters(side);
    // A move into the own camp means nothing to units already there, so they are dropped. The next
    // node is read before Remove takes the current one out. If no unit remains, no command is sent
    // and no voice plays.
    if (own != nullptr && own->ContainsPosition(target) != 0) {
      for (KeyedListNode* n = scratch_.m_head.m_next; n != nullptr;) {
        KeyedListNode* next = n->m_next;
        if (AsUnit(n)->TopOrder() == kOrderInCamp) scratch_.Remove(n->m_ptr, kKeyedListAnyKey);
        n = next;
      }
      if (scratch_.count() == 0) return;
    }
    CUnitFormation* first = AsUnit(scratch_.m_head.m_next);
    FieldPos free;
    first->SyncView();
    FindFreeTargetPoint(first, first->LeaderPos(), &free, target);
    if (free.x < 0) return;
    const int32_t params[3] = {static_cast<int32_t>(MaskOf(scratch_)), free.x, free.y};
    IssueBattleCommand(kBtlCmdMove, params, 3, side, immediate);
    // The goal shown for each unit is set here directly, using the same free point the command
    // carries.
    for (KeyedListNode* n = scratch_.m_head.m_next; n != nullptr; n = n->m_next) {
      CUnitFormation* u = AsUnit(n);
      u->m_goal_point = free;
      u->m_flags |= kUnitShowsRoute;
      u->m_goal_object = nullptr;
    }
    PlayOrderVoice();
    world->presentation()->PlayEffect(nullptr, 40, free, 3, -1);
    world->presentation()->ShowMiniMapMarker(free);
    // Bit 5 matches the advice number 5 shown below, so the hint is skipped once that bit is set.
    // The shift by 10 divides positions by 1024: 5120 becomes 5.
    if (st.m_tutorial != 0 && !IsOnlineBattle(st) && (st.m_advice_shown >> 5 & 1u) == 0 && !IsUnitWithdrawn(first)) {
      DirectionManager& d = world->directions();
      d.RequestBattleDirection(12, first->LeaderPos().x >> 10, first->LeaderPos().y >> 10, 1000);
      d.RequestBattleDirection(18, 13, 0, 0);
      world->advice_if_on()->ShowAdviceOnce(5);
      world->advice_if_on()->ShowAdvice(38, -1);
      d.RequestBattleDirection(20, 0, 0, 0);
    }
  }
  // 3. Links: a unit left out keeps its links to the others.
  const uint32_t listed = MaskOf(scratch_);
  for (int k = side * 16; k < side * 16 + 16; ++k) {
    CUnitFormation* u = GetUnit(k);
    if (u == nullptr || (listed >> k & 1u) != 0 || (u->m_link_mask & listed) == 0) continue;
    // The unit keeps its own bit and loses those of the ordered units. If unit 2 is linked to 3
    // and 4 and unit 3 is ordered, 0x18 | 0x04 is 0x1C, and without bit 3 that leaves 0x14: units
    // 2 and 4.
    const int32_t params[2] = {k, static_cast<int32_t>((u->m_link_mask | 1u << k) & ~listed)};
    IssueBattleCommand(kBtlCmdLink, params, 2, side, immediate);
  }
  // 4. Camp units.
  uint32_t camp = 0;
  for (KeyedListNode* n = scratch_.m_head.m_next; n != nullptr; n = n->m_next)
    if (AsUnit(n)->TopOrder() == kOrderInCamp) camp |= 1u << AsUnit(n)->m_slot;
  if (camp != 0) {
    const int32_t params[2] = {side, static_cast<int32_t>(camp)};
    IssueBattleCommand(kBtlCmdGroup, params, 2, side, immediate);
  }
}

void CUnitManager::StopUnitsWithWaypoints() {
  if (!open_) return;
  const BattleState& st = CurrentWorld()->state();
  for (int side = 0; side < 2; ++side) {
    if (!IsSideLocal(st, side)) continue;
    uint32_t mask = 0;
    for (KeyedListNode* n = sides_[side].m_head.m_next; n != nullptr; n = n->m_next) {
      CUnitFormation* u = AsUnit(n);
      u->m_local_waypoints.Clear();
      u->m_flags &= ~0x20000000u;
      // Local waypoints are cleared for all units of the side, but the command names just those
      // with entries in m_waypoints. It is sent even when the mask is 0.
      if (u->m_waypoints.m_count != 0) mask |= 1u << u->m_slot;
    }
    const int32_t params[1] = {static_cast<int32_t>(mask)};
    IssueBattleCommand(kBtlCmdStop, params, 1, side, st.m_paused);
  }
}

void CUnitManager::PlayOrderVoice() {
  BattleWorld* world = CurrentWorld();
  if (world->state().m_silent != 0 || scratch_.count() == 0) return;
  CKeyedList keyed;
  for (KeyedListNode* n = scratch_.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    const CPerson* person = u->m_officer != nullptr ? GetPerson(u->m_officer->m_officer_id) : nullptr;
    int32_t key = 0;
    if (person != nullptr && person->record() != nullptr) {
      const uint8_t* r = person->record();
      const int32_t first = gamedata::ExtendBits(gamedata::LoadLe32(r), 12, true);
      const int32_t mid = gamedata::ExtendBits(gamedata::LoadLe32(r + 236) >> 21, 3, true);
      const uint32_t high = gamedata::LoadLe32(r + 156) >> 3 & 0xFFu;
      // The voice goes to the unit with the highest key. The field at bits 24 and up weighs most,
      // then the one at 16, then 1500 less the first value, so a smaller first value wins a tie.
      // Values 1400, 2 and 1 give 100 | 0x20000 | 0x1000000 = 0x1020064. A unit without an officer
      // record keeps key 0.
      key = static_cast<int32_t>(static_cast<uint32_t>(1500 - first) | static_cast<uint32_t>(mid) << 16 | high << 24);
    }
    keyed.Add(u, key, true);
  }
  KeyedListNode* best = keyed.MaxKeyNode();
  if (best == nullptr) return;
  const CUnitFormation* u = AsUnit(best);
  world->presentation()->PlayOfficerVoice(u->m_officer != nullptr ? u->m_officer->m_officer_id : -1, 1);
}

}  // namespace battle
