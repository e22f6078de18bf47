/*
 * Runs one planning cycle for a side and turns its result into battle commands. Think collects
 * objectives, ages the timers, rebuilds the unit list, lets the strategy plan and assign, and then
 * sends the orders. The steps talk through the driver's AiUnitRecord of each unit (home, target,
 * route, flags, group mask) and through m_units, which is rebuilt for the tactics step.
 * IssueOrders reads those records and passes through IssueAiOrder and IssueAiMove to IssueCommand.
 * The lists belong to this object: InitLists has to create them before Think does anything, and
 * Release gives them back.
 */
#include "battle/ai/strategies/strategy_common.h"

#include "battle/ai/strategies/strategy_helpers.h"

#include <new>

#include "battle/ai/function_sets.h"
#include "battle/ai/function_sets_access.h"

#include "battle/commands.h"
#include "battle/delegation_table.h"
#include "battle/field/field_objects.h"
#include "battle/field/line_walks.h"
#include "battle/field/terrain_grid.h"
#include "battle/units/order_checks.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle::ai {

namespace {

constexpr hvgl::AllocTag kAiTag{hvgl::kAllocCategoryGame, 0, 0};

// One bit per unit slot, so slot 5 is 0x20; the & 31 keeps the shift within 32 bits.
uint32_t SlotBit(const CUnitFormation* u) { return 1u << (u->m_slot & 31); }

// Null when there is no world or its units are not open; the callers here treat that as an empty
// side.
const CKeyedList* SideUnits(int side) {
  BattleWorld* w = CurrentWorldOrNull();
  return w != nullptr && w->units().is_open() ? w->units().GetSideList(side) : nullptr;
}

// The headquarters approach point that IssueAiOrder sends units to. The
// engine keeps no per-map layout codes, so every map reads as layout 0 and
// the point is 0 (layout 8 would give 4).
int32_t HqApproachIndex() {
  constexpr int32_t kLayoutCode = 0;
  return kLayoutCode == 8 ? 4 : 0;
}

}  // namespace

// The allocator is held back until InitLists, so a Release before that has nothing to free and
// NewList returns null.
CBtlAlgoCommon::CBtlAlgoCommon(hvgl::IMemoryAllocator* allocator) : CBtlAlgoBase(allocator) { m_allocator = nullptr; }

CBtlAlgoCommon::~CBtlAlgoCommon() { CBtlAlgoCommon::Release(); }

// The record belongs to the driver and outlives the cycle. There is no null test here, so the
// driver must exist; Think checks that before any step.
AiUnitRecord& CBtlAlgoCommon::Ai(const CUnitFormation* unit) { return Driver()->unit_record(unit->m_slot); }

CBtlAlgoMapInfo* CBtlAlgoCommon::MapInfo() {
  BattleAiDriver* d = Driver();
  return d != nullptr ? d->map_information() : nullptr;
}

void CBtlAlgoCommon::StartTimer(CUnitFormation* unit, int32_t ms) {
  AiUnitRecord& r = Ai(unit);
  // The running flag is set by BuildUnitList at the start of a cycle. A timer that was already
  // running keeps its time, so 20000 does not extend one with 7000 left; one started in this cycle
  // can still be overwritten.
  if ((r.flags & kAiTimerRunning) == 0) r.timer_ms = ms;
}

CKeyedList* CBtlAlgoCommon::NewList() {
  if (m_allocator == nullptr) return nullptr;
  void* p = m_allocator->Alloc(sizeof(CKeyedList), &kAiTag);
  return p != nullptr ? new (p) CKeyedList(m_pool) : nullptr;
}

void CBtlAlgoCommon::DeleteList(CKeyedList* list) {
  if (list == nullptr) return;
  // The list was built by placement new in allocator memory, so it is destroyed by hand before the
  // memory goes back. m_allocator must still be the one that supplied it.
  list->~CKeyedList();
  m_allocator->Free(list);
}

void CBtlAlgoCommon::UseFunctionSet(int32_t index) {
  BattleAiDriver* d = Driver();
  FunctionSetsAccess* sets = d != nullptr ? d->function_sets() : nullptr;
  CBtlAlgoFunctionSetManager* manager = sets != nullptr ? sets->manager() : nullptr;
  // Ends as null if any link of the chain is absent.
  m_function_set = manager != nullptr ? manager->GetSet(index) : nullptr;
}

void CBtlAlgoCommon::CollectFreeUnits(CKeyedList* free) const {
  free->Clear();
  // New entries go to the front: walk backwards through a copy so the
  // result reads in the unit list's order.
  CKeyedList reversed(m_pool);
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    // Only a target makes a unit busy; one that has just a home or a route still counts as free.
    if (u != nullptr && Ai(u).target == nullptr) reversed.Add(u, n->m_key, true);
  }
  for (KeyedListNode* n = reversed.m_head.m_next; n != nullptr; n = n->m_next) free->Add(n->m_ptr, n->m_key, true);
}

void CBtlAlgoCommon::CollectSpottedUnits(int side, CKeyedList* list) {
  list->Clear();
  const CKeyedList* units = SideUnits(side);
  // Reversed twice like CollectFreeUnits, here with nodes from the caller's pool.
  CKeyedList reversed(list->pool());
  for (KeyedListNode* n = units != nullptr ? units->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u != nullptr && (u->m_flags & kUnitSpotted) != 0) reversed.Add(u, 0, true);
  }
  for (KeyedListNode* n = reversed.m_head.m_next; n != nullptr; n = n->m_next) list->Add(n->m_ptr, 0, true);
}

BtlAlgoRoute* CBtlAlgoCommon::UsableRoute(BtlAlgoRoute* route) {
  // Callers need to test only for null, as a route without points counts as none.
  return route != nullptr && route->m_count > 0 ? route : nullptr;
}

void CBtlAlgoCommon::Init(int32_t map, hvgl::IMemoryAllocator* allocator) { InitLists(map, allocator); }

int CBtlAlgoCommon::InitLists(int32_t map, hvgl::IMemoryAllocator* allocator) {
  // Leaves before Release, so a call without an allocator keeps the earlier lists.
  if (allocator == nullptr) return 0;
  Release();
  m_allocator = allocator;
  m_map = map;
  BattleAiDriver* d = Driver();
  // Must be set before the first NewList, because each list is constructed on this pool.
  m_pool = d != nullptr ? &d->node_pool() : nullptr;
  m_units = NewList();
  m_objectives_a = NewList();
  m_objectives_b = NewList();
  CBtlAlgoMapInfo* info = MapInfo();
  // One list per map object plus 32: 20 objects give 52, and a missing map gives 32.
  const int32_t n = (info != nullptr && info->m_objects != nullptr ? info->m_objects->count() : 0) + 32;
  void* p = allocator->Alloc(static_cast<int>(sizeof(CKeyedList)) * n, &kAiTag);
  if (p != nullptr) {
    m_candidates = static_cast<CKeyedList*>(p);
    for (int32_t i = 0; i < n; ++i) new (&m_candidates[i]) CKeyedList(m_pool);
    // Set only once the lists are constructed. If the allocation fails the count stays 0, so
    // Release destroys nothing.
    m_candidate_count = n;
  }
  return 1;
}

void CBtlAlgoCommon::Release() {
  if (m_allocator != nullptr) {
    // The array is one raw block, so each list is destroyed singly before the block is freed in
    // one call.
    for (int32_t i = 0; i < m_candidate_count; ++i) m_candidates[i].~CKeyedList();
    if (m_candidates != nullptr) m_allocator->Free(m_candidates);
    DeleteList(m_units);
    DeleteList(m_objectives_a);
    DeleteList(m_objectives_b);
  }
  // Clearing the pointers, the count and the allocator makes a repeated Release harmless;
  // InitLists and the destructor both call it.
  m_candidates = nullptr;
  m_units = m_objectives_a = m_objectives_b = nullptr;
  for (AiPlanRecord& r : m_plan) r = AiPlanRecord{};
  for (AiTacticRecord& r : m_tactics) r = AiTacticRecord{};
  m_candidate_count = 0;
  m_allocator = nullptr;
}

void CBtlAlgoCommon::Think(int side) {
  if (m_units == nullptr || Driver() == nullptr || CurrentWorldOrNull() == nullptr) return;
  const BattleState& st = CurrentWorld()->state();
  CollectObjectives(side);
  // Has to come before BuildUnitList, which derives the running flag from the time left.
  RefreshTimers(side);
  BuildUnitList(side, 0);
  if (m_units->count() > 0) {
    PlanDefence(side);
    FormGroups();
    AssignUnits(side);
    IssueOrders(side);
  }
  // Comes after the orders, so the decision counts from the next cycle on. It also runs when no
  // unit was available.
  CheckRetreat(side);
  const int32_t c = side * 10;
  const bool player = c == st.m_commander_code || c == st.m_commander_code2;
  // A commander holding one of the two commander codes keeps this step to himself unless his
  // column 2 in the delegation table is 0.
  if (!player || DelegationTable(st).Get(c, 2) == 0) TrySecretPlan(side);
  // The list is built again because IssueOrders took out the units with running timers; pass 1
  // leaves the assignments in the records intact.
  BuildUnitList(side, 1);
  if (m_units->count() > 0) UseTactics(side);
}

void CBtlAlgoCommon::RefreshTimers(int side) {
  const CKeyedList* list = SideUnits(side);
  for (KeyedListNode* n = list != nullptr ? list->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr) continue;
    AiUnitRecord& r = Ai(u);
    // Melee contact, or having neither an order target nor the moved flag, ends the timer at once,
    // so the unit can get new orders in this cycle.
    if (u->m_contacts[kMelee].count() > 0 || (u->m_orders.Top().target == nullptr && (u->m_flags & kUnitMoved) == 0)) {
      r.flags &= ~kAiTimerRunning;
      r.timer_ms = 0;
    } else {
      // Each cycle takes off 1000 ms; 1000 or less goes straight to 0, so the time never turns
      // negative.
      r.timer_ms = r.timer_ms > 1000 ? r.timer_ms - 1000 : 0;
    }
  }
}

void CBtlAlgoCommon::BuildUnitList(int side, int pass) {
  m_units->Clear();
  const CKeyedList* list = SideUnits(side);
  const DelegationTable table(CurrentWorld()->state());
  for (KeyedListNode* n = list != nullptr ? list->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr) continue;
    AiUnitRecord& r = Ai(u);
    IBtlFocusableObj* order_target = u->m_orders.Top().target;
    // Pass 0 opens the cycle and wipes last cycle's assignments, even for units that are then left
    // out of the list. kAiCommittedHq is not among the cleared flags and lasts until the unit
    // withdraws or breaks.
    if (pass == 0) {
      if (r.timer_ms > 0) {
        r.flags |= kAiTimerRunning;
      } else {
        r.flags &= ~kAiTimerRunning;
      }
      r.flags &= ~(kAiSentHome | kAiPosted | kAiWaypointMode | kAiAlone);
      r.home = nullptr;
      r.target = nullptr;
      r.route = nullptr;
      u->m_reserved_b = kNoPost;
      // Tests only the kind of the target, not which side the headquarters belongs to.
      if (order_target != nullptr && order_target->GetKind() == kKindHeadQuarters) r.flags |= kAiCommittedHq;
    }
    if (u->TopOrder() == kOrderWithdrawing || (u->m_flags & kUnitBroken) != 0) {
      r.flags &= ~kAiCommittedHq;
      continue;
    }
    // The pass number is also the delegation column: 0 for the planning list, 1 for the tactics
    // list.
    const int32_t row = table.Get(u->m_commander, pass);
    if (row != 0 && (u->m_ui_flags & 0x1) != 0) continue;
    if (row == 0 && pass == 0 && (u->m_ui_flags & 0x20) != 0) continue;
    // Sorted by leadership below; a unit without an officer gets key 0.
    m_units->Add(u, u->m_officer != nullptr ? u->m_officer->m_leadership : 0, true);
  }
  m_units->SortByKey(false);
}

void CBtlAlgoCommon::FormGroups() {
  // Reference positions, and whether each unit counts as having a home.
  struct Ref {
    CUnitFormation* unit;
    FieldPos at;
    IBtlFocusableObj* home;
  };
  Ref refs[kAiUnitSlots];
  int count = 0;
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr && count < kAiUnitSlots; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr) continue;
    AiUnitRecord& r = Ai(u);
    // Starts from the unit's own bit, which drops the group of the last cycle.
    r.group_mask = SlotBit(u);
    Ref& ref = refs[count++];
    ref.unit = u;
    ref.home = r.home;
    ref.at = r.home != nullptr ? r.home->GetPosition(nullptr) : u->m_move_goal;
    // A unit with an enemy in sight or in melee is grouped by where it stands, not by where it is
    // meant to go, and does not join others over a shared home.
    if (u->m_contacts[kInSight].count() > 0 || u->m_contacts[kMelee].count() > 0) {
      ref.at = u->GetPosition(nullptr);
      ref.home = nullptr;
    }
  }
  for (int i = 0; i < count; ++i) {
    if ((refs[i].unit->m_flags & kUnitOut) != 0) continue;
    AiUnitRecord& ru = Ai(refs[i].unit);
    for (int j = 0; j < count; ++j) {
      // Compares with the record's home, not with refs[j].home. So a unit without contact takes in
      // a far comrade of the same home who is in contact, but that comrade does not take it in by
      // this test.
      const bool same_home = refs[i].home != nullptr && refs[i].home == Ai(refs[j].unit).home;
      if (same_home || GetRouteDistance(refs[i].at, refs[j].at) <= kGroupJoinDistance)
        ru.group_mask |= SlotBit(refs[j].unit);
    }
  }
  // Joins chains of groups: if slot 0 holds 0x3 and slot 1 holds 0x6, slot 0 ends with 0x7. Masks
  // only gain bits, so the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < count; ++i) {
      AiUnitRecord& ru = Ai(refs[i].unit);
      uint32_t mask = ru.group_mask;
      for (int j = 0; j < count; ++j)
        if ((mask & SlotBit(refs[j].unit)) != 0) mask |= Ai(refs[j].unit).group_mask;
      if (mask != ru.group_mask) {
        ru.group_mask = mask;
        changed = true;
      }
    }
  }
}

void CBtlAlgoCommon::IssueOrders(int side) {
  // 1. Running assignments keep their orders.
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr;) {
    KeyedListNode* next = n->m_next;
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u != nullptr && (Ai(u).flags & kAiTimerRunning) != 0) m_units->Remove(u, kKeyedListAnyKey);
    n = next;
  }
  // Slots that already have an order in this call. This gives the priority target, route, home,
  // and keeps a unit from getting two.
  uint32_t served = 0;
  // 2. Targets; 4. homes (same grouping rule).
  auto group_of = [&](CUnitFormation* u, bool by_target) {
    const AiUnitRecord& ru = Ai(u);
    // A unit flagged alone starts an order for itself only; otherwise those with the same goal and
    // the same waypoint mode share one command.
    if ((ru.flags & kAiAlone) != 0) return SlotBit(u);
    uint32_t mask = 0;
    for (KeyedListNode* m = m_units->m_head.m_next; m != nullptr; m = m->m_next) {
      CUnitFormation* v = AsUnit(m->m_ptr);
      if (v == nullptr || (served & SlotBit(v)) != 0) continue;
      const AiUnitRecord& rv = Ai(v);
      if ((by_target ? rv.target == ru.target : rv.home == ru.home) &&
          (rv.flags & kAiWaypointMode) == (ru.flags & kAiWaypointMode))
        mask |= SlotBit(v);
    }
    return mask | SlotBit(u);
  };
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || (served & SlotBit(u)) != 0 || Ai(u).target == nullptr) continue;
    const uint32_t group = group_of(u, true);
    IssueAiOrder(group, Ai(u).target, side, (Ai(u).flags & kAiWaypointMode) != 0 ? 1 : 0);
    served |= group;
  }
  // 3. Routes.
  CBtlAlgoMapInfo* info = MapInfo();
  CBtlTerrainGrid& grid = CurrentWorld()->grid();
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || (served & SlotBit(u)) != 0 || Ai(u).route == nullptr) continue;
    const FieldPos goal = info != nullptr ? info->GetUnitRouteGoal(u) : u->LeaderPos();
    const BtlTerrainCell* cell = grid.GetCellAtPos(goal);
    CBtlObjDoor* gate = nullptr;
    // Only side 0 treats a gate cell on its way specially: a standing gate is attacked, a fallen
    // one is walked through. The object number must be 0..3 to name a gate.
    if (side == 0 && (cell->m_flags & CELLF_GATE) != 0 && cell->m_object >= 0 && cell->m_object <= 3)
      gate = GetGate(cell->m_object);
    if (gate != nullptr) {
      if (gate->m_durability > 0) {
        IssueAiOrder(SlotBit(u), gate, 0, 0);
      } else {
        IssueAiMove(SlotBit(u), 0, goal);
      }
    } else {
      IssueAiMove(SlotBit(u), side, goal);
    }
    served |= SlotBit(u);
    // The link covers all listed units on the same route, including those already sent to a
    // target, and is sent only when it differs from the unit's current one.
    uint32_t mask = 0;
    for (KeyedListNode* m = m_units->m_head.m_next; m != nullptr; m = m->m_next) {
      CUnitFormation* v = AsUnit(m->m_ptr);
      if (v != nullptr && Ai(v).route == Ai(u).route) mask |= SlotBit(v);
    }
    if (mask != u->m_link_mask) {
      const int32_t params[2] = {u->m_slot, static_cast<int32_t>(mask)};
      IssueCommand(kAiCmdLink, params, 2, side, CurrentWorld()->state().m_paused != 0 ? 1 : 0);
    }
  }
  // 4. Homes.
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || (served & SlotBit(u)) != 0 || Ai(u).home == nullptr) continue;
    const uint32_t group = group_of(u, false);
    IBtlFocusableObj* home = Ai(u).home;
    const auto* gate = home->GetKind() == kKindGate ? static_cast<CBtlObjDoor*>(home) : nullptr;
    bool spread = false;
    // Spreading needs an own gate with more than 100 durability and a table of approach points;
    // otherwise the group gets one common order below.
    if (gate != nullptr && gate->GetSide() == side && gate->m_durability > 100 && info != nullptr &&
        info->m_approach != nullptr) {
      // The approach points of the unit's post, in table order.
      int32_t points[64];
      int np = 0;
      for (int32_t i = 0; i < info->m_approach_count && np < 64; ++i)
        if (info->m_approach[i].m_point == u->m_reserved_b) points[np++] = i;
      if (np > 0) {
        spread = true;
        int next = 0;
        for (KeyedListNode* m = m_units->m_head.m_next; m != nullptr; m = m->m_next) {
          CUnitFormation* v = AsUnit(m->m_ptr);
          if (v == nullptr || (group & SlotBit(v)) == 0) continue;
          // Only unit types 0 and 2 are spread, in turn: with 3 points, five such units take
          // points 0, 1, 2, 0, 1. The others go to the gate itself.
          if (v->m_unit_type == 0 || v->m_unit_type == 2) {
            IssueAiOrder(SlotBit(v), &info->m_approach_points[points[next]], side, 0);
            next = (next + 1) % np;
          } else {
            IssueAiOrder(SlotBit(v), home, side, 0);
          }
        }
      }
    }
    if (!spread) IssueAiOrder(group, home, side, (Ai(u).flags & kAiWaypointMode) != 0 ? 1 : 0);
    served |= group;
  }
}

void CBtlAlgoCommon::IssueCommand(int32_t type, const int32_t* params, int count, int side, int immediate) {
  // The AI changes the battle only through these commands.
  BattleAiDriver* d = Driver();
  if (d != nullptr) d->IssueCommand(type, params, count, side, immediate);
}

void CBtlAlgoCommon::IssueAiMove(uint32_t mask, int side, FieldPos at) {
  const CUnitManager& units = CurrentWorld()->units();
  uint32_t kept = 0;
  for (int slot = 0; slot < kAiUnitSlots; ++slot) {
    if (((mask >> slot) & 1u) == 0) continue;
    CUnitFormation* u = units.GetUnit(slot);
    // Units that cannot go there are dropped, so one of them does not hold up the rest; if none is
    // left, no command is sent.
    if (u != nullptr && CanUnitMoveToQuery(at, u) != 0) kept |= 1u << slot;
  }
  if (kept == 0) return;
  const int32_t params[3] = {static_cast<int32_t>(kept), at.x, at.y};
  IssueCommand(kAiCmdMove, params, 3, side, 1);
}

void CBtlAlgoCommon::IssueAiOrder(uint32_t mask, IBtlFocusableObj* object, int side, int waypoint_mode) {
  if (object == nullptr || mask == 0) return;
  const int kind = object->GetKind();
  if (object->GetSide() != side) {
    CUnitFormation* enemy = AsUnit(object);
    if (enemy != nullptr) {
      IBtlFocusableObj* t = enemy->m_orders.Top().target;
      // An enemy unit whose own order aims at a headquarters is not attacked by command; the units
      // move to its leader's position instead.
      if (t != nullptr && t->GetKind() == kKindHeadQuarters) {
        IssueAiMove(mask, side, enemy->LeaderPos());
        return;
      }
    }
    if (kind == kKindUnit || kind == kKindHeadQuarters || kind == kKindGate) {
      // If no unit in the mask can attack the object, nothing is sent and the units keep what they
      // were doing.
      if (CanAnyUnitAttack(mask, object) == 0) return;
      const int32_t code = TargetCodeOf(object);
      if (code < 0) return;
      const int32_t params[2] = {static_cast<int32_t>(mask), code};
      IssueCommand(kAiCmdAttack, params, 2, side, 1);
      return;
    }
    // Foreign objects of other kinds cannot be named in an attack order here, so the units walk to
    // them.
    IssueAiMove(mask, side, object->GetPosition(nullptr));
    return;
  }
  const CUnitManager& units = CurrentWorld()->units();
  if (kind == kKindHeadQuarters) {
    const auto* hq = static_cast<const CBtlObjHeadQuarters*>(object);
    if (waypoint_mode == 0) {
      const FieldPos at = hq->m_deployPos[HqApproachIndex()];
      // Each unit gets its own move command to the approach point instead of one for the mask.
      for (int slot = 0; slot < kAiUnitSlots; ++slot)
        if (((mask >> slot) & 1u) != 0) IssueAiMove(1u << slot, side, at);
      return;
    }
    // In waypoint mode the move to the centre is repeated until every unit in the mask is in camp;
    // an empty slot counts as not in camp.
    bool all_in_camp = true;
    for (int slot = 0; slot < kAiUnitSlots; ++slot) {
      if (((mask >> slot) & 1u) == 0) continue;
      const CUnitFormation* u = units.GetUnit(slot);
      if (u == nullptr || u->TopOrder() != kOrderInCamp) all_in_camp = false;
    }
    if (!all_in_camp) IssueAiMove(mask, side, hq->m_centerPos);
    return;
  }
  if (kind == kKindGate) {
    const auto* gate = static_cast<const CBtlObjDoor*>(object);
    CBtlTerrainGrid* grid = &CurrentWorld()->grid();
    auto outside = [&](int32_t offset) {
      FieldPos p = gate->m_centerPos;
      switch (gate->m_orientation) {
        case 0:
          p.x += offset;
          break;
        case 1:
          p.x -= offset;
          break;
        case 2:
          p.y += offset;
          break;
        case 3:
          p.y -= offset;
          break;
        default:
          break;
      }
      return p;
    };
    // Looks for a free cell on the line from a point in front of the gate to its centre. If that
    // cell has a height of 64 or more, half the distance is used: for orientation 2 and a gate at
    // y 1000000, 1204800 instead of 1409600.
    FieldPos dest = outside(409600);
    FieldPos free_at = dest;
    FindFreeCellOnLine(grid, &free_at, dest, gate->m_centerPos, nullptr, 0);
    if (grid->GetCellAtPos(free_at)->m_height >= 64) {
      free_at = outside(409600 / 2);
    }
    IssueAiMove(mask, side, free_at);
    return;
  }
  IssueAiMove(mask, side, object->GetPosition(nullptr));
}

IBtlFocusableObj* CBtlAlgoCommon::ChooseHomeObjective(CUnitFormation* unit) {
  // Null tells the caller to leave the unit where it is; FallBackOutnumbered then skips the whole
  // group.
  if (m_no_fall_back != 0 || unit == nullptr) return nullptr;
  const int side = unit->GetSide();
  if (side == 0) return GetHeadQuarters(0);
  CBtlAlgoMapInfo* info = MapInfo();
  const int32_t k = unit->m_reserved_a;
  if (info != nullptr && info->m_records != nullptr && k >= 0 && k < kKeyPointCount) {
    const BtlAlgoKeyPoint& r = info->m_records[k];
    // A unit tied to a point with flag 0x200 gets no home as long as side 0 does not hold that
    // point.
    if ((r.flags & 0x200) != 0 && (r.flags & kPointHeldBy0) == 0) return nullptr;
    const int32_t f = r.fallback_point;
    // The fallback point is used only while side 0 does not hold it and an object is linked to it;
    // otherwise the search goes on in list B.
    if (f >= 0 && f < kKeyPointCount && (info->m_records[f].flags & kPointHeldBy0) == 0) {
      IBtlFocusableObj* o = info->LinkedObject(f);
      if (o != nullptr) return o;
    }
  }
  IBtlFocusableObj* best = nullptr;
  int32_t best_d = 0;
  const FieldPos at = unit->GetPosition(nullptr);
  for (KeyedListNode* n = m_objectives_b->m_head.m_next; n != nullptr; n = n->m_next) {
    const int32_t d = GetRouteDistance(at, n->m_ptr->GetPosition(nullptr));
    if (best == nullptr || d > best_d) {
      best = n->m_ptr;
      best_d = d;
    }
  }
  // With list B empty, the side's own headquarters is the home.
  return best != nullptr ? best : GetHeadQuarters(side);
}

int CBtlAlgoCommon::IsZoneInside(FieldPos a, FieldPos b) {
  CBtlTerrainGrid& grid = CurrentWorld()->grid();
  const BtlTerrainCell* ca = grid.GetCellAtPos(a);
  const BtlTerrainCell* cb = grid.GetCellAtPos(b);
  const uint8_t za = ca->m_area != nullptr ? *ca->m_area : 0;
  const uint8_t zb = cb->m_area != nullptr ? *cb->m_area : 0;
  // True when b's area bits are a proper subset of a's: a = 0x3 and b = 0x1 give 1, the reverse
  // gives 0, and so do equal areas. A cell without an area reads as 0 and so lies inside any
  // non-zero one.
  return za != zb && (zb & ~za) == 0 ? 1 : 0;
}

}  // namespace battle::ai
