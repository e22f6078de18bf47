// The move and attack tests and resets of the command handlers, and the
// order, soldier, combat and slot cases the skirmish seldom or never meets:
// entering camp, withdrawing, the route-request periods, a destroyed gate,
// counter-fire, the guarded tuning divisor, the duel slot and the AI tick.
#include <gtest/gtest.h>

#include <vector>

#include "battle/ai_slot.h"
#include "battle/commands.h"
#include "battle/duel_slot.h"
#include "battle/field/field_objects.h"
#include "battle/field/terrain_grid.h"
#include "battle/units/order_checks.h"
#include "battle/units/orders.h"
#include "battle/units/secret_plans.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "tests/battle/support/issued_commands.h"
#include "tests/battle/support/unit_data.h"
#include "tests/battle/support/unit_world.h"

namespace battle::test {
namespace {

// Puts single units into chosen states in a small world and checks what one call or a few steps do
// to them. The tests write flags, orders, clocks and headquarters values directly, then call a
// check, Run, Tick, Strike or Update and read the result back. Units in slots from 0 belong to
// side 0, and those from 16 to side 1. Hooks and duel doubles are locals linked into the world by
// address, so the link must be set to null before they go out of scope. Tuning values and the duel
// lock are set by the tests that depend on them.
FieldPos Offset(FieldPos p, int32_t dx, int32_t dy) { return {p.x + dx, p.y + dy}; }

// ---------------------------------------------------------------------------
// The presentation parts made at open and creation.

class PartHooks final : public NullBattleHooks {
 public:
  int OpenUnitMarkerImages() override {
    ++opened;
    return open_result;
  }
  void CloseUnitMarkerImages() override { ++closed; }
  // Logs the request before answering, so a refused part is also in the list. The default failing
  // part of -1 matches none of the three parts, so creation succeeds until a test picks one.
  int CreateUnitPart(const IBtlFocusableObj* unit, int part) override {
    made.push_back({unit, part});
    return part == failing_part ? 0 : 1;
  }
  void ReleaseUnitParts(const IBtlFocusableObj* unit) override { released.push_back(unit); }

  int open_result = 1;
  int failing_part = -1;
  int opened = 0, closed = 0;
  std::vector<std::pair<const IBtlFocusableObj*, int>> made;
  std::vector<const IBtlFocusableObj*> released;
};

using BattleUnitsCreationHooks = UnitWorld;

TEST_F(BattleUnitsCreationHooks, PanelMarkersAndPopupHoldersGoThroughThePresentation) {
  PartHooks hooks;
  world_->links().presentation = &hooks;
  CUnitManager& units = world_->units();
  // The manager is closed and opened again so that opening runs with the hooks already linked.
  units.Close();
  ASSERT_EQ(1, units.Open());
  EXPECT_EQ(1, hooks.opened);
  CUnitFormation* u = Make(0, Entry(0, 3000));
  ASSERT_NE(nullptr, u);
  using P = std::pair<const IBtlFocusableObj*, int>;
  EXPECT_EQ(
      (std::vector<P>{
          {u, BattleHooks::kUnitPanel}, {u, BattleHooks::kUnitMarkerSprites}, {u, BattleHooks::kUnitPopupHolders}}),
      hooks.made);
  // A part that cannot be made fails the creation and leaves the slot free.
  for (int part : {BattleHooks::kUnitPanel, BattleHooks::kUnitMarkerSprites, BattleHooks::kUnitPopupHolders}) {
    SCOPED_TRACE(part);
    hooks.failing_part = part;
    hooks.made.clear();
    hooks.released.clear();
    EXPECT_EQ(0, units.CreateUnit(1, &Entry(0, 3000), 0, 0));
    EXPECT_EQ(nullptr, units.GetUnit(1));
    // The part constants are 0, 1 and 2 in creation order. If part 1 fails, the panel and the
    // marker sprites were asked for and the popup holders were not, which makes 2 entries.
    EXPECT_EQ(static_cast<std::size_t>(part + 1), hooks.made.size()) << "creation stops at the failure";
    // The parts made before the failure are given back in one release for the half-made unit.
    EXPECT_EQ(1u, hooks.released.size());
  }
  // Cleared so that the checks see only what Close does: one release for the surviving unit in
  // slot 0, and one closing of the images.
  hooks.released.clear();
  hooks.closed = 0;
  units.Close();
  EXPECT_EQ(1, hooks.closed);
  EXPECT_EQ(std::vector<const IBtlFocusableObj*>{u}, hooks.released);
  // The marker images are needed to open.
  hooks.open_result = 0;
  EXPECT_EQ(0, units.Open());
  EXPECT_FALSE(units.is_open());
  // Unlinked before the hooks go out of scope, and to let the rest run on the null presentation.
  world_->links().presentation = nullptr;
  // The null presentation makes nothing and never fails.
  ASSERT_EQ(1, units.Open());
  EXPECT_NE(nullptr, Make(0, Entry(0, 3000)));
}

// ---------------------------------------------------------------------------
// The command handlers' tests and resets.

using BattleUnitsOrderChecks = UnitWorld;

TEST_F(BattleUnitsOrderChecks, CanUnitMoveTo) {
  CUnitFormation* u = Make(0, Entry(0, 5000));
  ASSERT_NE(nullptr, u);
  CBtlObjHeadQuarters* own = GetHeadQuarters(0);
  ASSERT_NE(nullptr, own);
  const FieldPos away = Offset(u->m_anchor, 5 * 51200, 0);
  // 255 is the answer for a point no route reaches. Without this check, a blocked point would make
  // the expected 1 below fail for the wrong reason.
  ASSERT_NE(255, GetRouteSteps(u->LeaderPos(), away)) << "the sample map joins the deployment and the point";
  struct Case {
    const char* name;
    void (*setup)(CUnitFormation*, FieldPos);
    bool to_anchor;
    int expected;
  };
  const Case cases[] = {
      {"a point elsewhere", [](CUnitFormation*, FieldPos) {}, false, 1},
      {"its own anchor", [](CUnitFormation*, FieldPos) {}, true, 0},
      {"broken", [](CUnitFormation* v, FieldPos) { v->m_flags |= kUnitBroken; }, false, 0},
      {"out of the battle", [](CUnitFormation* v, FieldPos) { v->m_flags |= kUnitOut; }, false, 0},
      {"already walking there",
       [](CUnitFormation* v, FieldPos p) {
         v->m_flags |= kUnitReturning;
         v->m_return_point = p;
       },
       false, 0},
      {"walking there by waypoints",
       [](CUnitFormation* v, FieldPos p) {
         v->m_flags |= kUnitReturning;
         v->m_return_point = p;
         // The same end point as in the case before, but with a waypoint pending the order is
         // accepted, because going straight there differs from the walk under way.
         v->m_waypoints.AppendSegment(p, {-1, -1});
       },
       false, 1},
      {"walking elsewhere",
       [](CUnitFormation* v, FieldPos p) {
         v->m_flags |= kUnitReturning;
         v->m_return_point = Offset(p, 51200, 0);
       },
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t flags = u->m_flags;
    c.setup(u, away);
    EXPECT_EQ(c.expected, CanUnitMoveTo(c.to_anchor ? u->m_anchor : away, u));
    // Flags and waypoints are put back since the cases share one unit. Otherwise the broken flag
    // of one case would decide the next.
    u->m_flags = flags;
    u->m_waypoints.Clear();
  }
  EXPECT_EQ(0, CanUnitMoveTo(away, nullptr));

  // Its own camp: yes while it is in the field; a withdrawn unit hands its
  // troops to the headquarters instead.
  BattleState& st = world_->state();
  st.m_hq_strength[0] = 100;
  EXPECT_EQ(1, CanUnitMoveTo(own->m_centerPos, u));
  EXPECT_EQ(100, st.m_hq_strength[0]);
  ASSERT_EQ(1, u->m_orders.Push(kOrderInCamp, nullptr, nullptr, nullptr));
  // The check answers 0 but still acts: the 5000 troops of the unit in camp join the 100 at the
  // headquarters, giving 5100, and the unit is left with 0. Calling it twice or merely to ask is
  // therefore not neutral.
  EXPECT_EQ(0, CanUnitMoveTo(own->m_centerPos, u));
  EXPECT_EQ(5100, st.m_hq_strength[0]);
  EXPECT_EQ(0, u->m_troops);
  EXPECT_EQ(1, CanUnitMoveTo(away, u)) << "a withdrawn unit may still be sent out of camp";

  // A point no route reaches, when the map has one.
  for (int32_t ix = 0; ix < 128; ix += 3) {
    for (int32_t iy = 0; iy < 128; iy += 3) {
      const FieldPos p = GridCellCenterPos({ix, iy});
      if (GetRouteSteps(u->LeaderPos(), p) != 255) continue;
      EXPECT_EQ(0, CanUnitMoveTo(p, u)) << ix << "," << iy;
      return;
    }
  }
}

TEST_F(BattleUnitsOrderChecks, CanUnitAttackAndCanAnyUnitAttack) {
  CUnitFormation* u = Make(0, Entry(0, 5000));
  CUnitFormation* broken = Make(1, Entry(0, 5000));
  CUnitFormation* friendly = Make(2, Entry(0, 5000));
  CUnitFormation* e = Make(16, Entry(0, 5000));
  ASSERT_NE(nullptr, e);
  broken->m_flags |= kUnitBroken;
  struct Case {
    const char* name;
    IBtlFocusableObj* target;
    void (*setup)(CUnitFormation* attacker, CUnitFormation* enemy);
    int expected;
  };
  // Shared by the rows that change nothing. Lambdas without captures convert to the plain function
  // pointer in Case, which is why both units are passed as arguments.
  auto none = [](CUnitFormation*, CUnitFormation*) {};
  const Case cases[] = {
      {"no target", nullptr, none, 0},
      {"an enemy unit", e, none, 1},
      {"a unit of its side", friendly, none, 0},
      {"the enemy headquarters", GetHeadQuarters(1), none, 1},
      {"its own headquarters", GetHeadQuarters(0), none, 0},
      {"a broken enemy (its officer can still be struck)", e,
       [](CUnitFormation*, CUnitFormation* v) { v->m_flags |= kUnitBroken; }, 1},
      {"an enemy out of the battle", e, [](CUnitFormation*, CUnitFormation* v) { v->m_flags |= kUnitOut; }, 0},
      {"an enemy that withdraws", e,
       [](CUnitFormation*, CUnitFormation* v) { v->m_orders.Push(kOrderWithdrawing, nullptr, nullptr, nullptr); }, 0},
      {"an enemy in camp", e,
       [](CUnitFormation*, CUnitFormation* v) { v->m_orders.Push(kOrderInCamp, nullptr, nullptr, nullptr); }, 0},
      {"the enemy it already chases to the end", e, [](CUnitFormation* a, CUnitFormation* v) { a->m_target = v; }, 0},
      {"the enemy it chases by waypoints", e,
       [](CUnitFormation* a, CUnitFormation* v) {
         a->m_target = v;
         a->m_waypoints.AppendSegment(v->LeaderPos(), {-1, -1});
       },
       1},
      {"an attacker that is broken", e, [](CUnitFormation* a, CUnitFormation*) { a->m_flags |= kUnitBroken; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both units are shared by the rows, so the flags of each are saved, and the attacker's target
    // and waypoints and the enemy's orders are cleared after the check.
    const uint32_t uf = u->m_flags, ef = e->m_flags;
    c.setup(u, e);
    EXPECT_EQ(c.expected, CanUnitAttack(u, c.target));
    u->m_flags = uf;
    e->m_flags = ef;
    u->m_target = nullptr;
    u->m_waypoints.Clear();
    e->m_orders.Clear();
  }
  EXPECT_EQ(0, CanUnitAttack(nullptr, e));
  // Bit n of the mask stands for slot n. 0x7 covers slots 0 to 2, where slot 0 can attack; 0x2 is
  // the broken unit in slot 1, and 0x8 is slot 3, where no unit was made.
  EXPECT_EQ(1, CanAnyUnitAttack(0x7u, e)) << "one unit of the mask is enough";
  EXPECT_EQ(0, CanAnyUnitAttack(0x2u, e)) << "the broken one alone";
  EXPECT_EQ(0, CanAnyUnitAttack(0x0u, e));
  EXPECT_EQ(0, CanAnyUnitAttack(0x8u, e)) << "an empty slot";
}

TEST_F(BattleUnitsOrderChecks, PrepareMoveAndAttackOrdersResetTheUnit) {
  CUnitFormation* e = Make(16, Entry(0, 5000));
  e->m_flags |= kUnitSpotted;
  // Fills in everything the two calls are expected to clear, so that a reset left out shows as a
  // leftover value instead of passing on a fresh unit.
  auto dirty = [&](CUnitFormation* u) {
    u->m_waypoints.AppendSegment(Offset(u->m_anchor, 51200, 0), {-1, -1});
    u->m_local_waypoints.AppendSegment(Offset(u->m_anchor, 51200, 0), {-1, -1});
    u->m_flags |= kUnitChasing | 0x20000000u | kUnitReturning;
    u->m_return_point = Offset(u->m_anchor, 3 * 51200, 0);
    u->m_met_mask = 0x30000;
    u->m_gate_target = GetHeadQuarters(1);
    u->m_target = e;
    u->m_goal_object = e;
    u->m_orders.Push(kOrderMelee, nullptr, nullptr, e);
  };
  // Covers only what a move and an attack reset alike. Target, goal object, walk bit and cooldown
  // are treated differently and are checked after each call.
  auto expect_reset = [&](CUnitFormation* u) {
    EXPECT_EQ(0, u->m_waypoints.m_count);
    EXPECT_EQ(0, u->m_local_waypoints.m_count);
    EXPECT_EQ(0u, u->m_flags & (kUnitChasing | 0x20000000u));
    EXPECT_EQ(0u, u->m_met_mask);
    EXPECT_EQ(nullptr, u->m_gate_target);
  };
  // A move: the target goes, the walk to the return point is decided.
  CUnitFormation* m = Make(0, Entry(0, 5000));
  dirty(m);
  m->m_attack_cooldown = 0;
  PrepareMoveOrder(m, 0);
  expect_reset(m);
  EXPECT_EQ(nullptr, m->m_target);
  EXPECT_EQ(nullptr, m->m_goal_object);
  EXPECT_EQ(5000, m->m_attack_cooldown);
  EXPECT_NE(0u, m->m_ui_flags & 0x20u) << "ordered by its player";
  // Run is not called here: the prepare call itself puts the move on the stack and decides the
  // walk on top of it. The attack below does the same with the chase over the attack order.
  EXPECT_EQ(kOrderWalk, m->TopOrder());
  EXPECT_EQ(1, m->m_orders.HasTypeBelowTop(kOrderMove));
  EXPECT_EQ(0, m->m_orders.HasTypeBelowTop(kOrderMelee)) << "the old stack is cleared";
  // An attack: the target stays, the walk bit goes, the chase is decided.
  CUnitFormation* a = Make(1, Entry(0, 5000));
  dirty(a);
  // A running cooldown must survive. Only the 0 set for the move above is replaced, by 5000.
  a->m_attack_cooldown = 1234;
  PrepareAttackOrder(a, 1);
  expect_reset(a);
  EXPECT_EQ(e, a->m_target);
  EXPECT_EQ(0u, a->m_flags & kUnitReturning);
  EXPECT_EQ(1234, a->m_attack_cooldown) << "only a cooldown of 0 is set";
  EXPECT_EQ(0u, a->m_ui_flags & 0x20u) << "the AI's orders are not the player's";
  EXPECT_EQ(kOrderChase, a->TopOrder());
  EXPECT_EQ(1, a->m_orders.HasTypeBelowTop(kOrderAttackUnit));
}

// ---------------------------------------------------------------------------
// Order edge cases.

using BattleUnitsOrderEdges = UnitWorld;

// Hears of each unit entering its camp: the side and its headquarters'
// strength at that moment.
class CampHooks final : public NullBattleHooks {
 public:
  void UnitEnteredCamp(int side, int32_t hq_strength) override { entries.push_back({side, hq_strength}); }
  std::vector<std::pair<int, int32_t>> entries;
};

TEST_F(BattleUnitsOrderEdges, EnterCampOnlyWithAnEvenCommanderAndPlan19Waits) {
  CBtlObjHeadQuarters* hq = GetHeadQuarters(0);
  ASSERT_NE(nullptr, hq);
  CampHooks hooks;
  world_->links().presentation = &hooks;
  BattleState& st = world_->state();
  struct Case {
    int32_t slot, commander, opposing_plan;
    int32_t top;
    bool handed_over;
  };
  const Case cases[] = {
      {0, 0, 0, kOrderInCamp, true},       // even: enters and hands over
      {1, 1, 0, kOrderWalk, false},        // odd: only walks there
      {2, 2, 19, kOrderEnterCamp, false},  // the opposing plan 19 holds it at the gate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    CUnitFormation* u = Make(c.slot, Entry(0, 3000), c.commander);
    ASSERT_NE(nullptr, u);
    // The unit stands at the headquarters' centre and its return point lies 2048 beside it, still
    // inside. The walk thus ends in camp, and only the commander and the opposing plan decide what
    // follows.
    u->PlaceAt(hq->m_centerPos, hq->m_deployFacing[0]);
    u->m_wounded = 400;
    st.m_hq_strength[0] = 1000;
    st.m_reserve[0] = 0;
    // The plan is set on side 1 because the unit is on side 0, and it is the other side's plan
    // that holds it up.
    st.m_plans[1].m_plan_active = c.opposing_plan;
    u->m_return_point = Offset(hq->m_centerPos, 2048, 0);
    ASSERT_NE(0, hq->ContainsPosition(u->m_return_point));
    u->m_flags |= kUnitReturning;
    u->m_orders.Clear();
    hooks.entries.clear();
    u->m_orders.Run(u);
    EXPECT_EQ(c.top, u->TopOrder());
    // The hand-over adds the 3000 troops to the 1000 already there, giving 4000, and the hook
    // reports this sum rather than the old strength. The 400 wounded go to the reserve, not into
    // the strength.
    EXPECT_EQ(c.handed_over ? 4000 : 1000, st.m_hq_strength[0]) << "troops to the headquarters";
    using CampEntry = std::pair<int, int32_t>;
    const std::vector<CampEntry> expected_entries =
        c.handed_over ? std::vector<CampEntry>{{0, 4000}} : std::vector<CampEntry>{};
    EXPECT_EQ(expected_entries, hooks.entries) << "the presentation hears of the entry with the joined strength";
    EXPECT_EQ(c.handed_over ? 400 : 0, st.m_reserve[0]) << "wounded to the reserve";
    EXPECT_EQ(c.handed_over ? 0 : 3000, u->m_troops);
    EXPECT_EQ(c.handed_over ? 0u : kUnitReturning, u->m_flags & kUnitReturning);
    if (c.opposing_plan == 19) {
      st.m_plans[1].m_plan_active = 0;
      // Nothing but the plan has changed, so the second Run shows that the waiting order tries
      // again by itself. One hook entry in total means the wait reported nothing.
      u->m_orders.Run(u);
      EXPECT_EQ(kOrderInCamp, u->TopOrder()) << "enters once the plan is over";
      EXPECT_EQ((std::vector<CampEntry>{{0, 4000}}), hooks.entries);
    }
  }
  world_->links().presentation = nullptr;
}

TEST_F(BattleUnitsOrderEdges, WithdrawingLastsUntilTheCountdownAndTheLeftFlagsClear) {
  CUnitFormation* u = Make(0, Entry(0, 3000));
  ASSERT_NE(nullptr, u);
  u->m_flags |= kUnitOut | kUnitWithdrawn | kUnitConfused;
  u->m_confusion_ms = 3000;
  // Tick counts this down by one per step, and Run decides whether the order may end. Three ticks
  // take it to 0, but the order ends only once the withdrawn flag is gone as well.
  u->m_return_countdown = 3;
  u->m_orders.Run(u);
  EXPECT_EQ(kOrderWithdrawing, u->TopOrder());
  EXPECT_EQ(0u, u->m_flags & kUnitConfused);
  EXPECT_EQ(0, u->m_confusion_ms);
  for (int step = 0; step < 3; ++step) {
    u->m_orders.Tick(u);
    u->m_orders.Run(u);
    EXPECT_EQ(kOrderWithdrawing, u->TopOrder()) << step;
  }
  EXPECT_EQ(0, u->m_return_countdown);
  u->m_orders.Tick(u);
  EXPECT_EQ(0, u->m_return_countdown) << "never below 0";
  u->m_orders.Run(u);
  EXPECT_EQ(kOrderWithdrawing, u->TopOrder()) << "the withdrawn flag still holds it";
  u->m_flags &= ~kUnitWithdrawn;
  u->m_orders.Run(u);
  EXPECT_EQ(kOrderInCamp, u->TopOrder());
  EXPECT_EQ(0u, u->m_flags & kUnitOut);
  // Still true although the flag was cleared above, because a unit in camp counts as withdrawn by
  // its order.
  EXPECT_TRUE(IsUnitWithdrawn(u));
}

// The steps (1-based) in 100 at which each order's per-step handler asks for
// a route.
TEST_F(BattleUnitsOrderEdges, RouteRequestPeriods) {
  CUnitFormation* e = Make(16, Entry(0, 3000));
  ASSERT_NE(nullptr, e);
  e->m_flags |= kUnitSpotted;
  struct Case {
    const char* name;
    int32_t type, unit_type;
    int push_aside_at;
    std::vector<int> requests;
  };
  // The steps follow from the periods: 20 after the start gives 21, 41 and so on, while a push at
  // step 5 restarts the count from there. The chase asks at 1, then at 1 + 21 = 22, then at 22 +
  // 41 = 63; the next would be 104, past the end. The blocker fight's second request would fall on
  // 101. A push_aside_at of 0 never matches, as steps start at 1.
  const Case cases[] = {
      {"walk: every 20 steps", kOrderWalk, 0, 0, {21, 41, 61, 81}},
      {"walk: at once when pushed aside", kOrderWalk, 0, 5, {5, 25, 45, 65, 85}},
      {"chase: 21 after a route from nothing, then 41", kOrderChase, 0, 0, {1, 22, 63}},
      {"blocker fight: every 50", kOrderFightBlocker, 0, 0, {51}},
      {"fall back: every 31", kOrderFallBack, 0, 0, {1, 32, 63, 94}},
      {"lured towards a restricted cell: every 21", kOrderLured, 1, 0, {1, 22, 43, 64, 85}},
      {"lured by foot: never", kOrderLured, 0, 0, {}},
  };
  int32_t slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUnitFormation* u = Make(slot++, Entry(c.unit_type, 3000));
    ASSERT_NE(nullptr, u);
    u->m_flags |= kUnitReturning;
    u->m_return_point = Offset(u->m_anchor, 4 * 51200, 0);
    const FieldPos goal = Offset(u->m_anchor, 4 * 51200, 0);
    uint32_t saved_cell_flags = 0;
    BtlTerrainCell* lurer_cell = e->GetLeaderCell();
    // The lured order looks at the cell of the unit that lures, so the flag is set on the enemy's
    // cell. The old flags are restored after the case because the map and the enemy are shared.
    if (c.type == kOrderLured) {
      saved_cell_flags = lurer_cell->m_flags;
      lurer_cell->m_flags |= CELLF_RESTRICTED;
    }
    ASSERT_EQ(1, u->m_orders.Push(c.type, c.type == kOrderChase || c.type == kOrderLured ? e : nullptr, &goal, e));
    std::vector<int> seen;
    // Only Tick is called. Run could decide on another order and would mix its own route searches
    // into the count.
    for (int step = 1; step <= 100; ++step) {
      if (step == c.push_aside_at) u->m_flags |= kUnitPushedAside;
      const int64_t before = world_->units().event_count(UnitEvent::kRouteSearch);
      u->m_orders.Tick(u);
      if (world_->units().event_count(UnitEvent::kRouteSearch) != before) seen.push_back(step);
    }
    EXPECT_EQ(c.requests, seen);
    if (c.type == kOrderLured) lurer_cell->m_flags = saved_cell_flags;
  }
}

TEST_F(BattleUnitsOrderEdges, ADestroyedGatePopsTheStrikeAndTheOrderBelow) {
  CBtlObjDoor* gate = nullptr;
  for (int i = 0; i < 8 && gate == nullptr; ++i) gate = GetGate(i);
  if (gate == nullptr) GTEST_SKIP() << "map 46 has no gate";
  CUnitFormation* u = Make(0, Entry(0, 3000));
  ASSERT_NE(nullptr, u);
  const FieldPos at = gate->m_centerPos;
  u->m_contacts[kEngaged].Add(gate, 1, true);
  u->m_contacts[kMelee].Add(gate, 1, true);
  u->m_attack_clock = 700;
  // Builds the stack of a unit that walked to the gate and now strikes it, with the strike on top.
  // Both orders refer to the same gate, so both lose their purpose when it falls.
  ASSERT_EQ(1, u->m_orders.Push(kOrderWalk, gate, &at, nullptr));
  ASSERT_EQ(1, u->m_orders.Push(kOrderStrike, nullptr, nullptr, gate));
  // The gate is destroyed by setting its durability, without a blow, so the next Run has to notice
  // it. It must also drop the gate from both contact lists and clear the clock set to 700.
  gate->m_durability = 0;
  u->m_orders.Run(u);
  EXPECT_EQ(kOrderIdle, u->TopOrder()) << "the walk to the gate goes with the strike";
  EXPECT_EQ(0, u->m_attack_clock);
  EXPECT_EQ(nullptr, u->m_contacts[kEngaged].Find(gate));
  EXPECT_EQ(nullptr, u->m_contacts[kMelee].Find(gate));
}

// ---------------------------------------------------------------------------
// Counter-fire and the guarded divisor.

using BattleUnitsCombatEdges = UnitWorld;

TEST_F(BattleUnitsCombatEdges, CounterFireIntervalFromTuningValue227) {
  // The flight time is whole 100 ms; after it a shot every step (value
  // missing or not positive) or every value / 100 steps.
  CBtlObjHeadQuarters* hq = GetHeadQuarters(0);
  ASSERT_NE(nullptr, hq);
  CUnitFormation* u = Make(16, Entry(0, 30000));
  ASSERT_NE(nullptr, u);
  u->PlaceAt(Offset(hq->m_centerPos, 5 * 51200, 0), hq->m_centerPos);
  const int32_t d = UnitDistance(u->LeaderPos(), hq->m_centerPos);
  // Integer division at both stages. A distance of 256000 gives 500 ms and so 5 steps. With a
  // tuning value of 1000 the shots then fall on steps 5, 15, 25 and so on, and with 0, -5 or 100
  // on every step from 5.
  const int32_t flight_steps = d / 512 / 100;
  ASSERT_GT(flight_steps, 0);
  for (int32_t ap227 : {0, -5, 1000, 100}) {
    SCOPED_TRACE(ap227);
    SetTuningValue(227, ap227);
    const int32_t every = ap227 <= 0 ? 1 : ap227 / 100;
    // One update without a threat clears the timers, so each tuning value starts with a full
    // flight time instead of what the previous one left.
    u->m_flags &= ~kUnitThreatening;
    hq->UpdateCounterFire();  // no threat: the timers rest
    u->m_flags |= kUnitThreatening;
    // Refilled for each value so that the check at the end measures the losses of this round
    // alone.
    u->m_troops = 30000;
    std::vector<int> shots;
    for (int step = 0; step < 60; ++step) {
      const int64_t before = world_->units().event_count(UnitEvent::kCounterFire);
      hq->UpdateCounterFire();
      if (world_->units().event_count(UnitEvent::kCounterFire) != before) shots.push_back(step);
    }
    std::vector<int> expected;
    for (int step = flight_steps; step < 60; step += every) expected.push_back(step);
    EXPECT_EQ(expected, shots);
    EXPECT_LT(u->m_troops, 30000);
  }
}

TEST_F(BattleUnitsCombatEdges, TuningValue161MissingIsTakenAs1) {
  int32_t removed[2] = {};
  for (int k = 0; k < 2; ++k) {
    SetTuningValue(161, k == 0 ? 0 : 1);
    // A new pair for each value, in slots 0 and 16, then 1 and 17, so both blows fall on units
    // with 5000 troops and the losses can be compared.
    CUnitFormation* a = Make(k, Entry(0, 5000));
    CUnitFormation* b = Make(16 + k, Entry(0, 5000));
    a->m_attack_interval = 2000;
    a->m_attack_offset = a->m_attack_clock = 0;
    const int32_t before = b->m_troops;
    a->Strike(b);
    removed[k] = before - b->m_troops;
  }
  // Without this, two blows that removed nothing would count as equal.
  EXPECT_GE(removed[0], 1);
  EXPECT_EQ(removed[1], removed[0]);
}

// ---------------------------------------------------------------------------
// The duel slot and the AI slot.

using BattleUnitsSlotCalls = UnitWorld;

TEST_F(BattleUnitsSlotCalls, TheDuelSlotIsAskedWithTheTwoUnitsOfAChallenge) {
  class Council final : public DuelCouncil {
   public:
    int CheckDuelChallenge(CUnitFormation* a, CUnitFormation* b, int) override {
      asked.push_back({a, b});
      return answer;
    }
    int answer = 0;
    std::vector<std::pair<CUnitFormation*, CUnitFormation*>> asked;
  };
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    Council council;
    council.answer = answer;
    world_->links().duel = &council;
    // Created inside the loop, so it reports only the commands issued during this answer's round.
    IssuedSince issued(world_);
    SetDuelLock(0);
    CUnitFormation* a = Make(answer, Entry(0, 5000));
    CUnitFormation* b = Make(16 + answer, Entry(0, 5000));
    // No challenge while b fights someone else.
    a->m_attack_interval = 2000;
    a->m_attack_offset = a->m_attack_clock = 0;
    // First blow with b not in a melee: the council must not be asked. Only after b is given a
    // melee order against a does the same call lead to a challenge.
    a->Strike(b);
    EXPECT_TRUE(council.asked.empty());
    ASSERT_EQ(1, b->m_orders.Push(kOrderMelee, nullptr, nullptr, a));
    const int32_t before = b->m_troops;
    a->Strike(b);
    ASSERT_EQ(1u, council.asked.size());
    EXPECT_EQ(a, council.asked[0].first);
    EXPECT_EQ(b, council.asked[0].second);
    EXPECT_LT(b->m_troops, before) << "the blow falls either way";
    EXPECT_EQ(kOrderMelee, b->TopOrder()) << "they go on fighting";
    // The council's answer decides the rest: 1 sets the lock and issues one command that names the
    // attacker's slot and then the defender's, while 0 leaves the lock open and issues nothing.
    EXPECT_EQ(answer, IsDuelLocked());
    const std::vector<IssuedCommand> commands = issued.Commands();
    ASSERT_EQ(static_cast<std::size_t>(answer), commands.size());
    if (answer == 1) {
      const BtlCommand& cmd = commands.front().command;
      EXPECT_EQ(kBtlCmdDuelChallenge, cmd.m_type);
      EXPECT_EQ(a->m_slot, cmd.m_param[0]);
      EXPECT_EQ(b->m_slot, cmd.m_param[1]);
    }
    world_->links().duel = nullptr;
  }
  // The last round leaves the lock set, so it is opened again here for whatever runs next.
  SetDuelLock(0);
}

TEST_F(BattleUnitsSlotCalls, TheAiTicksOnlyInTurnDueFramesThatAreNotHeld) {
  class CountingAi final : public BattleAi {
   public:
    explicit CountingAi(int* ticks) : ticks_(ticks) {}
    void Tick() override { ++*ticks_; }

   private:
    int* ticks_;
  };
  int ticks = 0;
  world_->SetAi(std::make_unique<CountingAi>(&ticks));
  Make(0, Entry(0, 3000));
  Make(16, Entry(0, 3000));
  BattleState& st = world_->state();
  struct Case {
    int32_t step_due, turn_due, hold, execute;
    int ticks;
  };
  // The columns are step due, turn due, hold, execute and the expected ticks. The result is 1
  // exactly where turn due is 1 and hold is 0. Rows that differ only in execute agree, and the
  // last row ticks with no step due.
  const Case cases[] = {
      {1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {1, 0, 0, 1, 0}, {0, 0, 0, 1, 0},
      {1, 1, 1, 1, 0}, {1, 1, 1, 0, 0}, {0, 1, 1, 1, 0}, {0, 1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.step_due << c.turn_due << c.hold << c.execute);
    ticks = 0;
    // The step number moves on for each row, so that every Update sees a new frame, and the
    // counter is set to 0 above so that a row counts only its own ticks.
    st.m_step += 1;
    st.m_step_due = c.step_due;
    st.m_turn_due = c.turn_due;
    world_->units().Update(c.hold, c.execute);
    EXPECT_EQ(c.ticks, ticks);
  }
}

}  // namespace
}  // namespace battle::test
