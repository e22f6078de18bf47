/*
 * Keeps what a battle unit is doing as a stack of orders. Run looks up the type of the top entry
 * in one table and calls its decide handler, which reads the unit's contacts, flags and targets
 * and then pushes a sub-order, pops, or leaves the stack alone; Run repeats while the top index
 * changes. Tick uses a second table for periodic work such as replanning a route on the entry's
 * counter. When an order pops, the one beneath judges the same unit fields afresh, so handlers
 * pass results on through the unit and not by return values.
 */
#include "battle/units/orders.h"

#include <algorithm>

#include "battle/digest.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"

namespace battle {

namespace {

BattleState& State() { return CurrentWorld()->state(); }

// Looks at the top order alone, so a unit counts as gone while withdrawing is its current order; a
// structure is never gone by this test.
bool IsGone(const IBtlFocusableObj* t) {
  return t->GetKind() == kKindUnit && static_cast<const CUnitFormation*>(t)->TopOrder() == kOrderWithdrawing;
}
// Structures count as in sight at all times; a unit needs its spotted flag.
bool InSight(const IBtlFocusableObj* t) {
  return t->GetKind() != kKindUnit || (static_cast<const CUnitFormation*>(t)->m_flags & kUnitSpotted) != 0;
}
bool InList(const CUnitFormation* u, int list, const IBtlFocusableObj* t) {
  return u->m_contacts[list].Find(t) != nullptr;
}
// Forget t in the named lists (engaged, melee, ranged, engaged-by, in-sight).
void Forget(CUnitFormation* u, IBtlFocusableObj* t, std::initializer_list<int> lists) {
  for (int l : lists) u->m_contacts[l].Remove(t, kKeyedListAnyKey);
}
// Takes the in-sight contact with the lowest key as the new target, or leaves the unit without
// one. Callers drop the old target from kInSight first, otherwise it could be picked again.
void Retarget(CUnitFormation* u) {
  u->m_flags &= ~kUnitShowsRoute;
  u->m_target = nullptr;
  u->m_goal_object = nullptr;
  if (KeyedListNode* n = u->m_contacts[kInSight].MinKeyNode(); n != nullptr) {
    u->m_target = n->m_ptr;
    u->m_goal_object = n->m_ptr;
    u->m_flags |= kUnitShowsRoute;
  }
}
FieldPos CentreOf(IBtlFocusableObj* t) { return t->GetPosition(nullptr); }

// Test (ii) of the walk: a unit met on the way that fights it in melee.
bool PushBlocker(UnitOrderStack* stack, CUnitFormation* u) {
  // Both masks have one bit per unit slot, so this rules out the common case without walking the
  // list. With m_met_mask 0x20, a melee contact in slot 5 passes the test in the loop, since 0x20
  // >> 5 is 1.
  if ((u->m_met_mask & u->m_contacts[kMelee].GetUnitSlotMask()) == 0) return false;
  for (KeyedListNode* n = u->m_contacts[kMelee].m_head.m_next; n != nullptr; n = n->m_next) {
    if (n->m_ptr->GetKind() != kKindUnit) continue;
    const auto* v = static_cast<CUnitFormation*>(n->m_ptr);
    if ((u->m_met_mask >> v->m_slot & 1u) != 0) {
      stack->Push(kOrderFightBlocker, nullptr, nullptr, n->m_ptr);
      return true;
    }
  }
  return true;
}
// Test (iii): the gate on the route fights it in melee.
bool PushGate(UnitOrderStack* stack, CUnitFormation* u) {
  if (u->m_gate_target == nullptr || !InList(u, kMelee, u->m_gate_target)) return false;
  stack->Push(kOrderStrike, nullptr, nullptr, u->m_gate_target);
  return true;
}

// Whether the route is still on an earlier leg of a waypoint route.
bool OnEarlierLeg(const CUnitFormation* u) {
  const UnitRoute& r = u->m_route;
  // An empty route is on no leg, so callers remain free to plan a new one.
  if (r.m_cells.First() == nullptr) return false;
  // A progress outside the leg table gives a null end, which differs from the last cell and
  // therefore also counts as an earlier leg.
  const BtlPathNode* end = r.m_progress >= 0 && r.m_progress < kRouteLegs ? r.m_leg_ends[r.m_progress] : nullptr;
  return end != r.m_cells.Last();
}

// Decide handlers.
void DecideIdle(UnitOrderEntry*, UnitOrderStack* stack, CUnitFormation* u) {
  // The tests run by priority and at most one order is pushed: out of the battle, broken, lured,
  // an assigned target, a return point, then whatever is engaged. The idle entry stays at the
  // bottom, so this choice is made again whenever the orders above it have popped.
  if ((u->m_flags & kUnitOut) != 0) {
    stack->Push(kOrderWithdrawing, nullptr, nullptr, nullptr);
    u->RemoveAllEffects();
    u->m_flags &= ~kUnitConfused;
    u->m_confusion_ms = 0;
    return;
  }
  if ((u->m_flags & kUnitBroken) != 0) {
    stack->Push(kOrderFallBack, nullptr, nullptr, nullptr);
    return;
  }
  if (u->m_lured_target != nullptr) {
    stack->Push(kOrderLured, u->m_lured_target, nullptr, nullptr);
    return;
  }
  if (u->m_target != nullptr) {
    const int kind = u->m_target->GetKind();
    if (kind == kKindUnit) {
      stack->Push(kOrderAttackUnit, u->m_target, nullptr, nullptr);
      return;
    }
    if (kind == kKindHeadQuarters || kind == kKindGate) {
      stack->Push(kOrderAttackStructure, u->m_target, nullptr, nullptr);
      return;
    }
  }
  // Also reached with a target that is neither unit, headquarters nor gate. A unit already
  // standing on its return point gets no move, which would pop again at once.
  if ((u->m_flags & kUnitReturning) != 0 && !(u->m_return_point == u->m_anchor_prev)) {
    CBtlObjHeadQuarters* hq = GetHeadQuarters(u->GetSide());
    // The camp order is for a return point inside the unit's own headquarters and a clear low bit
    // in m_commander; otherwise the same point is reached by a plain move.
    if (hq != nullptr && hq->ContainsPosition(u->m_return_point) != 0 && (u->m_commander & 1) == 0) {
      stack->Push(kOrderEnterCamp, nullptr, &u->m_return_point, nullptr);
    } else {
      stack->Push(kOrderMove, nullptr, &u->m_return_point, nullptr);
    }
    return;
  }
  // A concealed unit does not start a fight from idle by itself; an assigned target was already
  // handled above and does not depend on this flag.
  if (u->m_contacts[kEngaged].count() != 0 && (u->m_flags & kUnitConcealed) == 0) {
    stack->Push(kOrderEngageNearest, u->m_contacts[kEngaged].MinKeyNode()->m_ptr, nullptr, nullptr);
  }
}

void DecideMove(UnitOrderEntry* e, UnitOrderStack* stack, CUnitFormation* u) {
  // The returning flag is what keeps a move alive. DecideIdle pushes a move while it is set, so
  // clearing it on arrival stops the same move from being pushed again.
  if ((u->m_flags & kUnitReturning) == 0) {
    stack->Pop();
    return;
  }
  if (e->pos == u->m_anchor_prev) {
    u->m_flags &= ~(kUnitReturning | kUnitShowsRoute);
    stack->Pop();
    return;
  }
  const FieldPos p = e->pos;
  stack->Push(kOrderWalk, nullptr, &p, nullptr);
}

// Holds the attack while the target is present and spotted, and hands the work to a melee when
// engaged or a chase when not. Both pop when contact changes, and this handler then chooses again.
void DecideAttackUnit(UnitOrderEntry* e, UnitOrderStack* stack, CUnitFormation* u) {
  IBtlFocusableObj* t = e->target;
  if (!IsGone(t) && InSight(t)) {
    if (InList(u, kEngaged, t)) {
      stack->Push(kOrderMelee, nullptr, nullptr, t);
      u->ReaimAtRoute();
      u->ResetRoute();
    } else {
      stack->Push(kOrderChase, t, nullptr, nullptr);
    }
    return;
  }
  // kInSight is included so that Retarget cannot return the lost target. After the pop the idle
  // handler runs in the same Run and can start on the replacement.
  Forget(u, t, {kEngaged, kMelee, kRanged, kEngagedBy, kInSight});
  Retarget(u);
  stack->Pop();
}

void DecideAttackStructure(UnitOrderEntry* e, UnitOrderStack* stack, CUnitFormation* u) {
  IBtlFocusableObj* t = e->target;
  // A gate with no durability left ends the order and passes the unit on to its next target.
  if (t->GetKind() == kKindGate && static_cast<CBtlObjDoor*>(t)->m_durability <= 0) {
    Forget(u, t, {kEngaged, kMelee, kRanged, kInSight});
    Retarget(u);
    stack->Pop();
    return;
  }
  if (InList(u, kEngaged, t)) {
    stack->Push(kOrderStrike, nullptr, nullptr, t);
  } else {
    // The walk entry carries the structure as its target, which lets DecideWalk switch to a strike
    // on contact, before the centre is reached.
    const FieldPos p = CentreOf(t);
    stack->Push(kOrderWalk, t, &p, nullptr);
  }
}

void DecideEnterCamp(UnitOrderEntry* e, UnitOrderStack* stack, CUnitFormation* u) {
  if ((u->m_flags & kUnitReturning) == 0) {
    stack->Pop();
    return;
  }
  const int side = u->GetSide();
  CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
  if (hq != nullptr && hq->ContainsPosition(u->m_anchor) != 0) {
    BattleState& st = State();
    // While the other side's active plan is 19 the entry stays on the stack with nothing changed,
    // so the test is repeated at the next Run.
    if (st.m_plans[1 - side].m_plan_active == 19) return;
    u->m_flags &= ~(kUnitReturning | kUnitShowsRoute);
    stack->Push(kOrderInCamp, nullptr, nullptr, nullptr);
    // The amounts are read before they are handed over and then taken off the unit. A unit with
    // 120 troops and 30 wounded passes 120 to the headquarters strength and 30 to the reserve, and
    // is left with 0 of both unless those calls alter its fields.
    const int32_t troops = u->m_troops;
    AddHeadquartersStrength(&st, side, troops);
    u->m_troops = std::max(0, u->m_troops - troops);
    const int32_t wounded = u->m_wounded;
    AddReserveTroops(&st, side, wounded);
    u->m_wounded = std::max(0, u->m_wounded - wounded);
    BattleHooks* presentation = CurrentWorld()->presentation();
    presentation->UnitEnteredCamp(side, st.m_hq_strength[side]);
    presentation->PlayPositionalSound(u, 157, u->LeaderPos(), false);
    return;
  }
  const FieldPos p = e->pos;
  stack->Push(kOrderWalk, nullptr, &p, nullptr);
}

void DecideWalk(UnitOrderEntry* e, UnitOrderStack* stack, CUnitFormation* u) {
  // Arrival is tested first, then contact with the walk's own target, then a blocking unit, and
  // the gate last. Later tests are skipped once an earlier one has acted.
  if (u->m_anchor_prev == e->pos) {
    stack->Pop();
    return;
  }
  if (e->target != nullptr && InList(u, kEngaged, e->target)) {
    stack->Push(kOrderStrike, nullptr, nullptr, e->target);
    return;
  }
  if (PushBlocker(stack, u)) return;
  PushGate(stack, u);
}

void DecideChase(UnitOrderEntry* e, UnitOrderStack* stack, CUnitFormation* u) {
  IBtlFocusableObj* t = e->target;
  // A chase that loses its target leaves it in kInSight. The attack or lured order beneath repeats
  // this test and does the full clean-up there, including the choice of what comes next.
  if (IsGone(t) || !InSight(t)) {
    Forget(u, t, {kEngaged, kMelee, kRanged, kEngagedBy});
    u->ReaimAtRoute();
    stack->Pop();
    return;
  }
  // Contact ends the chase without a push; the order beneath sees the same engaged entry and
  // starts the melee.
  if (InList(u, kEngaged, t)) {
    stack->Pop();
    return;
  }
  if (PushBlocker(stack, u) || PushGate(stack, u)) return;
  if (t->GetKind() == kKindUnit) {
    auto* tu = static_cast<CUnitFormation*>(t);
    const int ts = tu->GetSide();
    const uint32_t zone = ts == 0 ? CELLF_HQ0 : CELLF_HQ1;
    CBtlObjHeadQuarters* hq = GetHeadQuarters(ts);
    // The quarry's leader stands in the headquarters zone of its own side and the unit is already
    // in melee with that headquarters, so the building is struck first. The chase stays beneath
    // and resumes afterwards.
    if ((tu->GetLeaderCellFlags() & zone) != 0 && hq != nullptr && InList(u, kMelee, hq)) {
      stack->Push(kOrderStrike, nullptr, nullptr, hq);
    }
  }
}

void DecideEngageNearest(UnitOrderEntry* e, UnitOrderStack* stack, CUnitFormation* u) {
  IBtlFocusableObj* t = e->target;
  // Units are met with a melee and structures with a strike. Once contact is lost the entry pops,
  // and idle can take the next engaged object with the lowest key.
  if (t->GetKind() == kKindUnit) {
    if (IsGone(t)) {
      Forget(u, t, {kEngaged, kMelee, kRanged, kEngagedBy});
      stack->Pop();
    } else if (InList(u, kEngaged, t)) {
      stack->Push(kOrderMelee, nullptr, nullptr, t);
    } else {
      stack->Pop();
    }
    return;
  }
  if (InList(u, kEngaged, t)) {
    stack->Push(kOrderStrike, nullptr, nullptr, t);
  } else {
    stack->Pop();
  }
}

void DecideMelee(UnitOrderEntry* e, UnitOrderStack* stack, CUnitFormation* u) {
  IBtlFocusableObj* t = e->opponent;
  if (IsGone(t)) {
    Forget(u, t, {kEngaged, kMelee, kRanged, kEngagedBy});
    stack->Pop();
    u->m_attack_clock = 0;
    return;
  }
  // A special attack in progress keeps the melee on the stack even if the opponent has left the
  // engaged list.
  if (InList(u, kEngaged, t) || (u->m_flags & kUnitSpecialAttack) != 0) return;
  stack->Pop();
  // A cooldown that is already running is kept, not restarted at 5000.
  if (u->m_attack_cooldown == 0) u->m_attack_cooldown = 5000;
}

void DecideStrike(UnitOrderEntry* e, UnitOrderStack* stack, CUnitFormation* u) {
  IBtlFocusableObj* t = e->opponent;
  if (t->GetKind() == kKindGate && static_cast<CBtlObjDoor*>(t)->m_durability == 0) {
    Forget(u, t, {kEngaged, kMelee, kRanged});
    stack->Pop();
    u->m_attack_clock = 0;
    // The next tests run on the entry below, which is popped in turn.
    e = &stack->Top();
  }
  // An attacker takes precedence over the structure if it is a unit out of ranged mode and in
  // melee with this one. The melee goes on top of the strike, which continues when the melee pops.
  // Just the lowest-key attacker is examined.
  if (KeyedListNode* n = u->m_contacts[kEngagedBy].MinKeyNode(); n != nullptr && n->m_ptr->GetKind() == kKindUnit) {
    const auto* v = static_cast<CUnitFormation*>(n->m_ptr);
    if ((v->m_flags & kUnitRangedMode) == 0 && InList(u, kMelee, n->m_ptr)) {
      stack->Push(kOrderMelee, nullptr, nullptr, n->m_ptr);
      return;
    }
  }
  if (!InList(u, kEngaged, t)) stack->Pop();
}

void DecideFightBlocker(UnitOrderEntry* e, UnitOrderStack* stack, CUnitFormation* u) {
  IBtlFocusableObj* t = e->opponent;
  if (IsGone(t)) {
    Forget(u, t, {kEngaged, kMelee, kRanged, kEngagedBy});
    stack->Pop();
    u->m_attack_clock = 0;
    return;
  }
  // The blocker order lasts while the opponent is in both the melee and engaged lists. Leaving
  // engaged alone pops it without a cooldown; leaving melee pops it and starts one.
  if (InList(u, kMelee, t)) {
    if (!InList(u, kEngaged, t)) stack->Pop();
    return;
  }
  stack->Pop();
  if (u->m_attack_cooldown == 0) u->m_attack_cooldown = 5000;
}

void DecideWithdrawing(UnitOrderEntry*, UnitOrderStack* stack, CUnitFormation* u) {
  // StepReturnCountdown lowers the countdown by one per Tick while this order is on top. At zero
  // the unit goes into camp and loses kUnitOut, so idle will not withdraw it a second time.
  if ((u->m_flags & kUnitLeftBattle) != 0 || u->m_return_countdown > 0) return;
  stack->Push(kOrderInCamp, nullptr, nullptr, nullptr);
  u->m_flags &= ~kUnitOut;
  // The officer's voice is presentation.
  CurrentWorld()->presentation()->PlayPositionalSound(u, 157, u->LeaderPos(), false);
}

void DecideLured(UnitOrderEntry* e, UnitOrderStack* stack, CUnitFormation* u) {
  IBtlFocusableObj* t = e->target;
  if (IsGone(t) || !InSight(t)) {
    Forget(u, t, {kEngaged, kMelee, kRanged, kEngagedBy, kInSight});
    u->m_lured_target = nullptr;
    stack->Pop();
    return;
  }
  if (InList(u, kEngaged, t)) {
    stack->Push(kOrderMelee, nullptr, nullptr, t);
    u->ReaimAtRoute();
    u->ResetRoute();
    return;
  }
  const auto* tu = static_cast<CUnitFormation*>(t);
  // Unit types other than 0 and 2 do not chase a target whose leader is on a restricted cell. The
  // order then stays on top and StepLuredRoute steers the unit under the same condition. The cast
  // has no kind test, so a lured target must be a unit.
  if (u->m_unit_type != 0 && u->m_unit_type != 2 && (tu->GetLeaderCellFlags() & CELLF_RESTRICTED) != 0) return;
  stack->Push(kOrderChase, t, nullptr, nullptr);
}

// Per-step handlers.
void StepFirst(UnitOrderEntry* e, CUnitFormation* u) {
  // Runs once per stay on top: Push starts the counter at 0, and Pop zeroes the counter of the
  // entry it uncovers.
  if (e->counter == 0) {
    e->counter = 1;
    u->m_ui_flags &= ~0x20u;
  }
}

void StepWalkRoute(UnitOrderEntry* e, CUnitFormation* u) {
  // The counter measures ticks without movement, so a unit that is getting along keeps its present
  // route.
  if ((u->m_flags & kUnitMoved) != 0) {
    e->counter = 0;
    return;
  }
  if (IsRaisedCellAt(PosToCell(u->m_anchor_prev)) != 0) return;
  // From 0, twenty still ticks bring the counter to 20 and the next one replans; it then leaves at
  // 1, so further attempts come 20 ticks apart. Being pushed aside replans without the wait.
  if (e->counter >= 20 || (u->m_flags & kUnitPushedAside) != 0) {
    u->m_flags &= ~kUnitPushedAside;
    e->counter = 0;
    RouteUnitTo(u, e->pos);
  }
  ++e->counter;
}

void StepChaseRoute(UnitOrderEntry* e, CUnitFormation* u) {
  // Here the counter runs down, so a freshly pushed chase plans on its first Tick. Being pushed
  // aside cuts the wait short.
  if (e->counter > 0 && (u->m_flags & kUnitPushedAside) == 0) {
    --e->counter;
    return;
  }
  u->m_flags &= ~kUnitPushedAside;
  IBtlFocusableObj* t = e->target;
  if (InList(u, kEngaged, t)) return;
  auto* tu = t->GetKind() == kKindUnit ? static_cast<CUnitFormation*>(t) : nullptr;
  const FieldPos tpos = tu != nullptr ? tu->LeaderPos() : CentreOf(t);
  const uint32_t flags = static_cast<uint32_t>(u->m_route.m_search_flags);
  if (u->m_route.m_cells.First() == nullptr) {
    u->PlanRoute(u->LeaderPos(), tpos, flags, false, nullptr);
    e->counter = 20;
    return;
  }
  // The counter is left at zero, so this is looked at again on the next Tick, not after a full
  // wait.
  if (OnEarlierLeg(u)) return;
  if ((u->m_flags & kUnitChasing) != 0) {
    u->PlanRoute(u->LeaderPos(), tpos, flags | 0xC, false, nullptr);
  } else if (tu != nullptr && IsComputerSideOffline(u->GetSide()) != 0 && (tu->m_flags & kUnitBroken) != 0) {
    FieldPos goal = tpos;
    int taken = 0;
    // For a computer side offline, a broken target is headed off instead of followed: the goal
    // moves along the target's own route for up to five cells, stopping early on a cell where the
    // mark test succeeds. With no current route node the goal remains the leader's position.
    for (BtlPathNode* n = tu->m_route.m_current; n != nullptr && taken < 5; n = n->m_next, ++taken) {
      goal = GridCellCenterPos(n->m_cell->grid());
      u->SyncView();
      if (IsUnitMarkedInCell(n->m_cell, 1, u) != 0) break;
    }
    u->PlanRoute(u->LeaderPos(), goal, flags | PATHF_ENEMY_ZONE, true, nullptr);
  } else {
    u->PlanRoute(u->LeaderPos(), tpos, flags, false, nullptr);
  }
  e->counter = 40;
}

void StepMarkStarted(UnitOrderEntry* e, CUnitFormation*) {
  if (e->counter == 0) e->counter = 1;
}

void StepBlockerRoute(UnitOrderEntry* e, CUnitFormation* u) {
  if ((u->m_flags & kUnitReturning) == 0) return;
  // The blocker entry is pushed without a position, so the route goes to the unit's return point.
  // Units that are not returning are left where they fight.
  if (e->counter >= 50 || (u->m_flags & kUnitPushedAside) != 0) {
    u->m_flags &= ~kUnitPushedAside;
    e->counter = 0;
    RouteUnitTo(u, u->m_return_point);
  }
  ++e->counter;
}

void StepFallBackRoute(UnitOrderEntry* e, CUnitFormation* u) {
  if (e->counter > 0) {
    --e->counter;
    return;
  }
  // Set ahead of the tests, so a clear route is also rechecked only after 30 ticks of waiting.
  e->counter = 30;
  if (u->m_route.m_cells.First() != nullptr && (u->m_flags & kUnitMoved) != 0) {
    const int o = 1 - u->GetSide();
    // Slots 0 to 15 belong to side 0 and 16 to 31 to side 1. For a unit of side 0 the mask is
    // 0xFFFF0000, cut down to the enemies its side can see. A moving unit keeps its route unless
    // one of these is marked on a cell ahead.
    const uint32_t watch = (0xFFFFu << (16 * o)) & CurrentWorld()->units().VisibleMask(u->GetSide());
    bool enemy = false;
    for (BtlPathNode* n = u->m_route.m_current; n != nullptr; n = n->m_next) {
      if (n->m_cell != nullptr && n->m_cell->m_marks != nullptr && (n->m_cell->m_marks->words[0] & watch) != 0) {
        enemy = true;
        break;
      }
    }
    if (!enemy) return;
  }
  CBtlObjHeadQuarters* hq = GetHeadQuarters(u->GetSide());
  if (hq == nullptr) return;
  u->PlanRoute(u->LeaderPos(), hq->m_centerPos, 0x182, true, nullptr);
}

void StepReturnCountdown(UnitOrderEntry*, CUnitFormation* u) {
  u->m_return_countdown = std::max(0, u->m_return_countdown - 1);
}

void StepLuredRoute(UnitOrderEntry* e, CUnitFormation* u) {
  const auto* tu = static_cast<CUnitFormation*>(e->target);
  if (u->m_unit_type == 0 || u->m_unit_type == 2 || (tu->GetLeaderCellFlags() & CELLF_RESTRICTED) == 0) return;
  if (e->counter > 0) {
    --e->counter;
    return;
  }
  e->counter = 20;
  u->m_flags &= ~kUnitPushedAside;
  CBtlObjHeadQuarters* hq = GetHeadQuarters(u->GetSide() == 0 ? 1 : 0);
  // The goal is the centre of the opposing headquarters, not the target on its restricted cell.
  if (hq != nullptr) RouteUnitTo(u, hq->m_centerPos);
}

// Indexed by order type, so rows must keep the enum's numbering. Null rows such as in camp (6) and
// fall back (13) decide nothing: Run stops on them, and they leave the stack only when other code
// pops or clears it.
constexpr OrderDecideFn kDecide[kOrderTypes] = {nullptr,
                                                DecideIdle,
                                                DecideMove,
                                                DecideAttackUnit,
                                                DecideAttackStructure,
                                                DecideEnterCamp,
                                                nullptr,
                                                DecideWalk,
                                                DecideChase,
                                                DecideEngageNearest,
                                                DecideMelee,
                                                DecideStrike,
                                                DecideFightBlocker,
                                                nullptr,
                                                DecideWithdrawing,
                                                nullptr,
                                                DecideLured,
                                                nullptr,
                                                nullptr};
// Same indexing as kDecide. A null row still lets Tick count the step.
constexpr OrderStepFn kStep[kOrderTypes] = {
    nullptr,          StepFirst,         StepWalkRoute,       nullptr, nullptr,         nullptr,
    StepFirst,        StepWalkRoute,     StepChaseRoute,      nullptr, StepMarkStarted, nullptr,
    StepBlockerRoute, StepFallBackRoute, StepReturnCountdown, nullptr, StepLuredRoute,  nullptr,
    nullptr};

}  // namespace

void UnitOrderStack::Init() {
  for (UnitOrderEntry& e : m_entries) e = UnitOrderEntry{};
  m_top = 0;
  m_steps_at_top = 0;
  m_entries[0].valid = 1;
  m_entries[0].type = kOrderIdle;
}

int UnitOrderStack::Push(int32_t type, IBtlFocusableObj* target, const FieldPos* pos, IBtlFocusableObj* opponent) {
  // Entry 0 holds idle, so 15 pushes fit: the last is accepted at m_top 14 and the next is refused
  // at 15.
  if (m_top + 1 >= kOrderEntries) {
    ++refused_pushes;
    return 0;
  }
  ++m_top;
  UnitOrderEntry& e = m_entries[m_top];
  e.valid = 1;
  e.type = type;
  e.counter = 0;
  e.pos = pos != nullptr ? *pos : FieldPos{};
  e.target = target;
  e.opponent = opponent;
  m_steps_at_top = 0;
  return 1;
}

void UnitOrderStack::Pop() {
  // The idle entry cannot be popped, so the stack always has a valid top.
  if (m_top == 0) return;
  UnitOrderEntry& e = m_entries[m_top];
  e.valid = 0;
  e.type = 0;
  e.pos = {};
  // Handlers copy the target or opponent to a local before popping, because the entry they were
  // given loses its pointers here.
  e.target = nullptr;
  e.opponent = nullptr;
  --m_top;
  // The uncovered order starts its periodic work afresh: a walk waits its full count again, while
  // a chase replans at once.
  m_entries[m_top].counter = 0;
  m_steps_at_top = 0;
}

void UnitOrderStack::Clear() {
  while (m_top > 0) Pop();
}

void UnitOrderStack::Run(CUnitFormation* unit) {
  last_run_calls = 0;
  auto call = [&] {
    UnitOrderEntry* e = &m_entries[m_top];
    ++last_run_calls;
    if (decide_for_testing != nullptr) {
      decide_for_testing(e, this, unit);
    } else if (e->type >= 0 && e->type < kOrderTypes && kDecide[e->type] != nullptr) {
      kDecide[e->type](e, this, unit);
    }
  };
  int32_t before = m_top;
  call();
  // A unit with a spotted target out of contact and nothing in its way takes three calls: idle
  // pushes the attack (0 to 1), the attack pushes a chase (1 to 2), and the chase leaves the index
  // alone. The limit ends a run in which handlers keep pushing and popping in turn.
  for (int i = 0; i < kOrderRunTransitions && m_top != before; ++i) {
    before = m_top;
    call();
  }
}

void UnitOrderStack::Tick(CUnitFormation* unit) {
  UnitOrderEntry* e = &m_entries[m_top];
  if (e->type >= 0 && e->type < kOrderTypes && kStep[e->type] != nullptr) kStep[e->type](e, unit);
  ++m_steps_at_top;
}

int UnitOrderStack::HasTypeBelowTop(int32_t type) const {
  for (int i = 0; i < m_top; ++i)
    if (m_entries[i].type == type) return 1;
  return 0;
}

IBtlFocusableObj* CurrentOrderOpponent(const CUnitFormation* unit) { return unit->m_orders.TopOpponent(); }

int IsComputerSideOffline(int side) {
  const BattleState& s = State();
  return !IsOnlineBattle(s) && !IsSideLocal(s, side) ? 1 : 0;
}

int IsInEngagedList(const CUnitFormation* unit, const IBtlFocusableObj* obj) {
  return unit->m_contacts[kEngaged].Find(obj) != nullptr ? 1 : 0;
}

void RouteUnitTo(CUnitFormation* unit, FieldPos p) {
  // A waypoint route is left intact until its last leg, so callers may ask for a replan at any
  // time.
  if (OnEarlierLeg(unit)) return;
  uint32_t flags = static_cast<uint32_t>(unit->m_route.m_search_flags);
  bool first = false;
  // The chase flags are added only if a route exists already; a first plan uses the stored search
  // flags unchanged.
  if ((unit->m_flags & kUnitChasing) != 0 && unit->m_route.m_cells.First() != nullptr) {
    flags |= 0xC;
    first = true;
  }
  unit->PlanRoute(unit->LeaderPos(), p, flags, first, nullptr);
}

void UnitOrderStack::WriteState(StateWriter& w, int32_t slot) const {
  const CUnitManager& units = CurrentWorld()->units();
  w.I32("unit.orders", slot, "top", m_top);
  w.I32("unit.orders", slot, "steps_at_top", m_steps_at_top);
  // Entries above the top are left out, as they may hold remains of popped orders. Objects are
  // written as stable ids, since pointers differ between runs. Row numbers stay distinct per unit:
  // slot 3, entry 2 gives 3 * 16 + 2 = 50.
  for (int i = 0; i <= m_top; ++i) {
    const UnitOrderEntry& e = m_entries[i];
    static constexpr const char* kFields[] = {"type", "counter", "x", "y", "target", "opponent"};
    const int32_t values[] = {
        e.type, e.counter, e.pos.x, e.pos.y, units.StableId(e.target), units.StableId(e.opponent)};
    w.I32s("unit.order", slot * kOrderEntries + i, kFields, values, 6);
  }
}

}  // namespace battle
