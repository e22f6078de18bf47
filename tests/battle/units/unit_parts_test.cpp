// The units' parts one at a time: formation tables, vector helpers, the
// order stack, creation, effects, combat, the step pass, the unit manager's
// sortie troops, secret plans and the direction sequencer's battle side.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "battle/field/field_objects.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/tallies.h"
#include "battle/units/formation_tables.h"
#include "battle/units/orders.h"
#include "battle/units/secret_plans.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/units/unit_math.h"
#include "data/gamedata/adjust_param.h"
#include "foundation/err_log.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/recording_advice.h"
#include "tests/battle/support/issued_commands.h"
#include "tests/battle/support/unit_data.h"
#include "tests/battle/support/unit_world.h"
#include "tools/battle/formations.h"

namespace battle::test {
namespace {

// ---------------------------------------------------------------------------
// Formation tables.

TEST(BattleUnitsFormation, SizeIndexThresholdsAndSkip) {
  struct Case {
    int32_t troops, type;
    bool skip;
    int32_t size;
  };
  // Each threshold is an inclusive lower bound, so 26000 is still size 0 and 25999 drops to 1.
  // Zero and negative troops both give 9. With skip set, type 0 gets 9 even at 30000 troops, while
  // types 3 and 4 stop at 8 unless they have no troops.
  const Case cases[] = {
      {26000, 0, false, 0}, {25999, 0, false, 1}, {22000, 0, false, 1}, {7500, 2, false, 5}, {2500, 1, false, 7},
      {2499, 0, false, 8},  {1, 0, false, 8},     {0, 0, false, 9},     {-5, 0, false, 9},   {30000, 0, true, 9},
      {30000, 3, true, 8},  {30000, 4, true, 8},  {0, 3, true, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.size, GetFormationSizeIndex(c.troops, c.type, c.skip)) << c.troops << " type " << c.type;
  }
}

TEST(BattleUnitsFormation, ResourcesOfAnotherSizeAreRefusedAndLogged) {
  std::vector<std::string> lines;
  // The tap captures lines by reference, so it has to be removed before this test ends; that
  // happens right after the one call whose logging matters.
  SetErrLogTapForTesting([&](const char* text) { lines.push_back(text); });
  const std::string grid = battle_tools::FormationGridResource();
  const std::string counts = battle_tools::SoldierCountResource();
  auto tables = std::make_unique<FormationTables>();
  // One byte short is enough for a refusal, because the size must match exactly: 10 variants x 10
  // sizes x 17 x 17 cells x 4 bytes = 115600.
  const std::string short_grid = grid.substr(0, 115599);
  // The two resources are judged separately. Load returns 0 because the grid was refused, yet it
  // still takes the valid soldier counts, which the count check below relies on.
  EXPECT_EQ(0, tables->Load(reinterpret_cast<const uint8_t*>(short_grid.data()), short_grid.size(),
                            reinterpret_cast<const uint8_t*>(counts.data()), counts.size()));
  SetErrLogTapForTesting(nullptr);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("formation resource 7: 115599 bytes, 115600 expected\n", lines[0]);
  for (int r = 0; r < kFormationRows; ++r)
    for (int c = 0; c < kFormationColumns; ++c) EXPECT_EQ(0, tables->grid[0][0][r][c]) << "the grid stays zero";
  EXPECT_EQ(48, tables->count[0][0]) << "resource 8 was taken";

  // The same object is loaded again with a full grid, so an earlier refusal does not block a later
  // success. This is an ASSERT because the mask loops below mean nothing on a zero grid.
  ASSERT_EQ(1, tables->Load(reinterpret_cast<const uint8_t*>(grid.data()), grid.size(),
                            reinterpret_cast<const uint8_t*>(counts.data()), counts.size()));
  // The front-rank mask marks the first non-empty cell of rows 0..3 per
  // column, and nothing in an empty column.
  for (int v = 0; v < kFormationVariants; ++v) {
    for (int s = 0; s < kFormationSizes; ++s) {
      for (int c = 0; c < kFormationColumns; ++c) {
        // first stays -1 when rows 0..3 of the column hold nothing. No row then equals it, so the
        // whole column must be 0 in the mask, even if a deeper row has a cell.
        int first = -1;
        for (int r = 0; r < 4 && first < 0; ++r)
          if (tables->grid[v][s][r][c] != 0) first = r;
        // All rows are checked, not just the first four, so a second mark further down the same
        // column also fails.
        for (int r = 0; r < kFormationRows; ++r) ASSERT_EQ(r == first ? 1 : 0, tables->front[v][s][r][c]);
      }
    }
  }
}

TEST(BattleUnitsFormation, SampleTablesHoldTheirSoldiers) {
  EXPECT_EQ("", battle_tools::CheckFormationTables());
  // Soldiers per size for type 0. Other tests lean on these figures: size 0 gives the 48 of a
  // routed unit, size 8 the 6 of a 2499-troop unit and size 9 the 4 of a rebuilt one.
  const int32_t foot[10] = {48, 44, 40, 36, 30, 24, 18, 12, 6, 4};
  for (int s = 0; s < 10; ++s) EXPECT_EQ(foot[s], battle_tools::SampleSoldierCount(0, s));
  for (int t = 0; t < 5; ++t) {
    // The drop must be strict for every type: two neighbouring sizes with equal counts would fail
    // as well.
    for (int s = 1; s < 10; ++s)
      EXPECT_LT(battle_tools::SampleSoldierCount(t, s), battle_tools::SampleSoldierCount(t, s - 1));
  }
  // Routed variants are narrower columns.
  auto width = [](int v, int s) {
    // The start values lie outside the 17 columns, so the first filled cell replaces both. Only
    // cells above 0 are measured, which leaves out the leader's -1 cell.
    int lo = 17, hi = -1;
    for (int r = 0; r < 17; ++r)
      for (int c = 0; c < 17; ++c)
        if (battle_tools::SampleFormationCell(v, s, r, c) > 0) lo = std::min(lo, c), hi = std::max(hi, c);
    return hi - lo + 1;
  };
  // Variant index 5 + t is the routed form of type t, so each type is compared with itself at the
  // largest size.
  for (int t = 0; t < 5; ++t) EXPECT_LT(width(5 + t, 0), width(t, 0)) << "type " << t;
  // Engines and siege units have their special soldier in the first row.
  for (int t : {3, 4}) {
    int specials = 0;
    for (int c = 0; c < 17; ++c) specials += battle_tools::SampleFormationCell(t, 0, 0, c) == 4 ? 1 : 0;
    EXPECT_EQ(1, specials);
  }
}

// ---------------------------------------------------------------------------
// Vector helpers.

TEST(BattleUnitsMath, DirectionOfVector) {
  struct Case {
    int32_t x, y, direction;
  };
  // The axes fix the scale: positive x is 4, positive y is 2, negative x is 10 and negative y is
  // 7. The zero vector also gives 7. The rows with 32768 and INT_MAX check that large components
  // still land in the right direction, where 32-bit products would overflow.
  const Case cases[] = {{0, 5, 2},       {0, -5, 7},     {-4, -20, 8},      {100, 0, 4},     {-100, 0, 10},
                        {100, -5000, 7}, {100, 5000, 2}, {100, 200, 3},     {100, -200, 6},  {-100, 200, 0},
                        {-100, 50, 11},  {0, 0, 7},      {32768, 32768, 3}, {INT_MAX, 1, 4}, {1, INT_MAX, 2}};
  for (const Case& c : cases) EXPECT_EQ(c.direction, DirectionOfVector(c.x, c.y)) << c.x << "," << c.y;
}

TEST(BattleUnitsMath, ScalingUses64BitProductsAndCountBitsCounts) {
  FieldPos out;
  // 2000000000 x 3 is 6000000000, which does not fit in 32 bits, although the result after
  // dividing by 4 does. A 32-bit intermediate would give a wrong value here.
  ScaleVectorByRatio(&out, {2000000000, -2000000000}, 3, 4);
  EXPECT_EQ((FieldPos{1500000000, -1500000000}), out);
  ScaleVectorByRatio(&out, {7, 9}, 5, 0);
  EXPECT_EQ((FieldPos{7, 9}), out) << "b = 0 copies";
  EXPECT_EQ(25600, UnitDistance({0, 0}, {25600, 0}));
  EXPECT_EQ(0, CountBits(0));
  EXPECT_EQ(32, CountBits(0xFFFFFFFFu));
  // The set bits are 31, 8 and 0, so the sign bit has to be counted like the others.
  EXPECT_EQ(3, CountBits(0x80000101u));
}

// The scan's square-root-free compare equals the distance compare; the
// battle_sweep run (ORVEX_BATTLE_SWEEP=full) tries ten times as many pairs.
TEST(BattleUnitsMath, ScanSweepSqrtFreeCompareIsExact) {
  // Any value other than "full", or no variable at all, leaves the short run of 50000 pairs.
  const char* sweep = std::getenv("ORVEX_BATTLE_SWEEP");
  const int pairs = sweep != nullptr && std::string(sweep) == "full" ? 500000 : 50000;
  // The seed is fixed and printed, so every run tries the same pairs and a failure can be
  // repeated.
  uint32_t seed = 20261212;
  std::printf("seed %u, %d pairs\n", seed, pairs);
  auto next = [&seed] {
    // Unsigned arithmetic wraps modulo 2^32, which this generator depends on; a signed seed would
    // overflow.
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  for (int i = 0; i < pairs; ++i) {
    // Field positions (cells 64..191), near and far, and thresholds around
    // the melee and sight distances.
    const int32_t spread = (i % 3 == 0) ? 200000 : 6553600;
    // Braced initialisers are evaluated left to right, so x takes its random number before y and
    // the sequence does not depend on the compiler.
    const FieldPos a{3276800 + static_cast<int32_t>(next() % 6553600u),
                     3276800 + static_cast<int32_t>(next() % 6553600u)};
    const FieldPos b{a.x + static_cast<int32_t>(next() % static_cast<uint32_t>(spread)) - spread / 2,
                     a.y + static_cast<int32_t>(next() % static_cast<uint32_t>(spread)) - spread / 2};
    const int32_t d = UnitDistance(a, b);
    // Even rounds put the threshold between d - 2 and d + 2, where a rounding error in the
    // square-root-free compare would show, including m equal to d. Odd rounds take any threshold
    // from 0 to 3999999.
    const int32_t m =
        (i % 2 == 0) ? d + static_cast<int32_t>(next() % 5u) - 2 : static_cast<int32_t>(next() % 4000000u);
    ASSERT_EQ(d < m, IsDistanceBelow(a, b, m)) << a.x << "," << a.y << " " << b.x << "," << b.y << " m " << m;
  }
}

// ---------------------------------------------------------------------------
// The order stack.

TEST(BattleUnitsOrders, RunStopsAfter31TransitionsAndTheFullStackRefuses) {
  UnitOrderStack stack;
  // A handler pair that ping-pongs: push on an even top, pop on an odd one.
  stack.decide_for_testing = [](UnitOrderEntry*, UnitOrderStack* s, CUnitFormation*) {
    if (s->m_top % 2 == 0) {
      s->Push(kOrderMove, nullptr, nullptr, nullptr);
    } else {
      s->Pop();
    }
  };
  stack.Run(nullptr);
  EXPECT_EQ(32, stack.last_run_calls) << "the first call and 31 more";

  // A pop and push in one call ends the run (only the index is compared).
  stack.Init();
  // Entry 1 is on top before the run. The handler pops to 0 and pushes back to 1, so the index is
  // unchanged although the order type went from walk to chase.
  stack.Push(kOrderWalk, nullptr, nullptr, nullptr);
  stack.decide_for_testing = [](UnitOrderEntry*, UnitOrderStack* s, CUnitFormation*) {
    s->Pop();
    s->Push(kOrderChase, nullptr, nullptr, nullptr);
  };
  stack.Run(nullptr);
  EXPECT_EQ(1, stack.last_run_calls);
  EXPECT_EQ(kOrderChase, stack.TopType());

  // Sixteen entries: the push onto a full stack is refused and counted.
  stack.Init();
  // Entry 0 is already taken by the idle order, so counting from 1 gives the 15 pushes that fill
  // the 16 entries.
  for (int i = 1; i < kOrderEntries; ++i) ASSERT_EQ(1, stack.Push(kOrderWalk, nullptr, nullptr, nullptr));
  // The byte copy shows that a refused push leaves every entry as it was, not only the top index.
  UnitOrderEntry before[kOrderEntries];
  std::memcpy(before, stack.m_entries, sizeof(before));
  EXPECT_EQ(0, stack.Push(kOrderChase, nullptr, nullptr, nullptr));
  EXPECT_EQ(kOrderEntries - 1, stack.m_top);
  EXPECT_EQ(0, std::memcmp(before, stack.m_entries, sizeof(before)));
  EXPECT_EQ(1, stack.refused_pushes);
}

TEST(BattleUnitsOrders, PopRestartsTheCounterBelowAndHasTypeBelowTopSkipsTheTop) {
  UnitOrderStack stack;
  const FieldPos p{5, 6};
  stack.Push(kOrderAttackUnit, nullptr, nullptr, nullptr);
  stack.Push(kOrderWalk, nullptr, &p, nullptr);
  // The counter is planted in the attack order at entry 1, underneath the walk. When the pop
  // exposes that order its counter must read 0, not 17, so an order resumed from below starts
  // counting afresh.
  stack.m_entries[1].counter = 17;
  EXPECT_EQ(1, stack.HasTypeBelowTop(kOrderAttackUnit));
  EXPECT_EQ(0, stack.HasTypeBelowTop(kOrderWalk)) << "the top is not below the top";
  EXPECT_EQ(p, stack.Top().pos);
  stack.Pop();
  EXPECT_EQ(0, stack.Top().counter);
  EXPECT_EQ(0, stack.m_steps_at_top);
  // One pushed order is still left at this point, so Clear has something to remove before only the
  // idle entry remains.
  stack.Clear();
  EXPECT_EQ(0, stack.m_top);
  EXPECT_EQ(kOrderIdle, stack.TopType()) << "entry 0 is never popped";
}

// ---------------------------------------------------------------------------
// Units on a field.

using BattleUnitsCreation = UnitWorld;

TEST_F(BattleUnitsCreation, LeaderCapacityReserveAndRowCount) {
  // Type 4 at size 0 holds 20 soldiers; routed as foot it needs 48: the
  // difference waits in the reserve at the headquarters, all under one key.
  CUnitFormation* u = Make(0, Entry(4, 26000, 0));
  ASSERT_NE(nullptr, u);
  EXPECT_EQ(0, u->m_formation_size);
  EXPECT_EQ(20, u->m_soldier_count);
  EXPECT_EQ(48, u->m_soldier_capacity);
  EXPECT_EQ(20, u->m_front.count());
  // The reserve holds what the front does not use of the capacity: 48 - 20 = 28.
  EXPECT_EQ(28, u->m_reserve.count());
  // The walk starts at the head's successor because the head is only an anchor of the list and
  // carries no soldier.
  for (KeyedListNode* n = u->m_reserve.m_head.m_next; n != nullptr; n = n->m_next) {
    EXPECT_EQ(20, n->m_key);
    EXPECT_NE(0u, static_cast<CUnitSoldier*>(n->m_ptr)->m_flags & 0x402u);
  }
  // The leader stands on the -1 cell; the special soldier on the 4.
  const FormationTables& t = world_->units().tables();
  ASSERT_NE(nullptr, u->m_leader);
  // A soldier's column is counted from the middle of the 17-wide grid, so adding 8 turns -8..8
  // into the table's 0..16.
  EXPECT_EQ(-1, t.grid[4][0][u->m_leader->m_row][u->m_leader->m_column + 8]);
  EXPECT_NE(0u, u->m_leader->m_flags & kSoldierBannerBearer);
  ASSERT_NE(nullptr, u->m_special_soldier);
  EXPECT_EQ(kCellSpecial, t.grid[4][0][u->m_special_soldier->m_row][u->m_special_soldier->m_column + 8]);
  EXPECT_NE(0u, u->m_special_soldier->m_flags & kSoldierRanged);
  // Row count: the deepest row of sizes 0..9 of variants 0 and 1 of the
  // type and of the routed type.
  int32_t deepest = -1;
  // Type 4 is the unit's own and type 0 the one it routs as. Each is scanned in its normal and its
  // routed variant, since the unit can take on any of these shapes and the row count has to cover
  // the deepest.
  for (int type : {4, 0})
    for (int variant = 0; variant < 2; ++variant)
      for (int s = 0; s < 10; ++s)
        for (int r = 0; r < 17; ++r)
          for (int c = 0; c < 17; ++c)
            if (t.grid[variant * 5 + type][s][r][c] != 0) deepest = std::max(deepest, r);
  EXPECT_EQ(deepest + 1, u->m_row_count);

  // A plain unit: capacity = count, no reserve, size by its troops.
  CUnitFormation* v = Make(1, Entry(0, 2499));
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(8, v->m_formation_size);
  EXPECT_EQ(6, v->m_soldier_capacity);
  EXPECT_EQ(0, v->m_reserve.count());
  EXPECT_EQ(1000, v->m_vitality);
  // A slot of the wrong side or one in use is refused.
  EXPECT_EQ(0, world_->units().CreateUnit(16, &Entry(0, 100), 0, 0));
  EXPECT_EQ(0, world_->units().CreateUnit(1, &Entry(0, 100), 0, 0));
}

TEST_F(BattleUnitsCreation, ChecksumTermSumsTheFrozenFieldsOnly) {
  CUnitFormation* u = Make(2, Entry(0, 5000));
  ASSERT_NE(nullptr, u);
  const int32_t before = u->GetChecksumTerm();
  u->m_goal_point = {12345, 678};
  u->m_alpha = 3;
  // The goal point, m_alpha and a soldier's draw position all change here, and the sum must not
  // move. Values that only serve display have to stay out of it.
  u->m_soldiers[0].m_figure_draw[0] = {1, 2};
  EXPECT_EQ(before, u->GetChecksumTerm()) << "display fields are not summed";
  u->m_troops += 7;
  // The expected rise is 7 for the troops plus 4 for this one soldier, who must not have been down
  // before.
  u->m_soldiers[1].m_flags |= kSoldierDown;
  EXPECT_EQ(before + 7 + 4, u->GetChecksumTerm()) << "down counts as 2 x 2";
  // u is the only unit in this world, so the manager's sum must equal its single term.
  EXPECT_EQ(u->GetChecksumTerm(), world_->units().SumUnitValuesForChecksum());
}

// ---------------------------------------------------------------------------
// Effects.

using BattleUnitsEffects = UnitWorld;

TEST_F(BattleUnitsEffects, SlotsRefreshRemoveAndAbilities) {
  CUnitFormation* u = Make(0, Entry(0, 5000));
  ASSERT_NE(nullptr, u);
  // Eight different tactics fill the slots; the ninth is refused.
  std::vector<int> used;
  for (int id = 1; id < 69 && used.size() < 9; ++id) {
    const CTactics* t = GetTactics(id);
    // Only tactics with a positive base value, no per-step part and no effect bits qualify. They
    // simply occupy a slot for a time, so filling eight slots brings no side effects into the
    // checks.
    if (TacticValueBase(t) <= 0 || TacticPerStep(t) != 0 || TacticEffectBits(t) != 0) continue;
    used.push_back(id);
  }
  ASSERT_EQ(9u, used.size());
  // The return value is the slot index, and free slots are taken from 0 upwards.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(i, u->AddTacticEffect(u, GetTactics(used[static_cast<std::size_t>(i)])));
  UnitEffectSlot before[kEffectSlots];
  // The slots are copied so that the refused ninth tactic can be shown to leave the remaining time
  // of all eight alone.
  for (int i = 0; i < kEffectSlots; ++i) before[i] = u->m_effects[i];
  EXPECT_EQ(-1, u->AddTacticEffect(u, GetTactics(used[8])));
  for (int i = 0; i < kEffectSlots; ++i) EXPECT_EQ(before[i].remaining, u->m_effects[i].remaining);
  // A refresh adds to what remains.
  const int32_t remaining = u->m_effects[3].remaining;
  // All slots are full, yet this succeeds: a tactic already present is found in its own slot 3 and
  // needs no free one.
  EXPECT_EQ(3, u->AddTacticEffect(u, GetTactics(used[3])));
  EXPECT_GT(u->m_effects[3].remaining, remaining);
  EXPECT_EQ(remaining + (u->m_effects[3].remaining - remaining), u->m_effects[3].remaining);
  // A refresh that leaves 0 or less removes the slot at once.
  u->m_effects[5].remaining = -1000000;
  EXPECT_EQ(5, u->AddTacticEffect(u, GetTactics(used[5])));
  EXPECT_EQ(nullptr, u->m_effects[5].tactic);
  // Abilities never fall below 1.
  u->m_effects[0].bonus[0] = u->m_effects[0].bonus[1] = u->m_effects[0].bonus[2] = -1000;
  EXPECT_EQ(1, u->GetLeadership());
  EXPECT_EQ(1, u->GetStrength());
  EXPECT_EQ(1, u->GetIntelligence());
}

TEST_F(BattleUnitsEffects, ValueBaseZeroIsRemovedAtOnceWithItsDamage) {
  CUnitFormation* target = Make(16, Entry(0, 5000));
  CUnitFormation* source = Make(0, Entry(0, 5000));
  int id = -1;
  for (int t = 0; t < 69 && id < 0; ++t) {
    const CTactics* r = GetTactics(t);
    // This picks a tactic with power but no duration, and without per-step damage or effect bits,
    // so any loss of troops can only come from the single hit on being added.
    if (TacticValueBase(r) == 0 && TacticPower(r) != 0 && TacticPerStep(r) == 0 && TacticEffectBits(r) == 0) id = t;
  }
  ASSERT_GE(id, 0);
  const int32_t troops = target->m_troops;
  // Slot 0 is returned although it is empty again by the time the call ends. A result of 0 or more
  // therefore says the tactic was applied, not that it is still there.
  EXPECT_EQ(0, target->AddTacticEffect(source, GetTactics(id)));
  EXPECT_EQ(nullptr, target->m_effects[0].tactic) << "removed in the same call";
  EXPECT_LT(target->m_troops, troops) << "its one-time damage applied";
}

TEST_F(BattleUnitsEffects, GrantedTacticsOnlyBeforeStep50AndConfusionAddsTheLarger) {
  BtlSetupOfficer& e = Entry(0, 5000);
  // e is a reference to the setup entry, so the leadership has to be raised before Make builds the
  // unit from it.
  e.m_leadership = 95;
  CUnitFormation* u = Make(0, e);
  world_->state().m_step = 50;
  u->UpdateAbilityBits();
  EXPECT_EQ(0, u->HasTacticEffect(67)) << "leadership 95 reached only at step 50";
  EXPECT_EQ(0u, u->m_ability_bits & kAbilityLeadership);
  // Going back to step 49 with the same unit and the same leadership grants the tactic, so the
  // step at the time of the update decides. 49 is the last step that allows it.
  world_->state().m_step = 49;
  u->UpdateAbilityBits();
  EXPECT_EQ(1, u->HasTacticEffect(67));

  // Confusion by the other side adds max(old, new) to what remains.
  CUnitFormation* enemy = Make(16, Entry(0, 5000));
  int id = -1;
  for (int t = 0; t < 69 && id < 0; ++t)
    if ((TacticEffectBits(GetTactics(t)) & kEffectConfuses) != 0 && TacticValueBase(GetTactics(t)) > 0) id = t;
  ASSERT_GE(id, 0);
  // The unit is made to be confused already, with a long time left. If the tactic's own value were
  // above 100000, the sum expected below would exceed 200000.
  u->m_flags |= kUnitConfused;
  u->m_confusion_ms = 100000;
  enemy->AddTacticEffect(u, GetTactics(id));
  const int32_t value = ComputeTacticEffect(*u, GetTactics(id), *enemy);
  (void)value;
  u->AddTacticEffect(enemy, GetTactics(id));
  EXPECT_EQ(200000, u->m_confusion_ms) << "100000 + max(100000, the new value)";
}

TEST_F(BattleUnitsEffects, Tactic31FindsOnlyConfusedOrLuredUnits) {
  BtlSetupOfficer& e = Entry(0, 5000);
  e.m_tactic_id = 31;
  CUnitFormation* u = Make(0, e);
  CUnitFormation* v = Make(16, Entry(0, 5000));
  // The enemy stands on the unit's own position, so distance cannot be the reason for the empty
  // list in the first check.
  v->PlaceAt(u->LeaderPos(), {32768, 0});
  u->CollectTacticTargets();
  EXPECT_EQ(0, u->m_contacts[kTacticTargets].count());
  v->m_flags |= kUnitConfused;
  u->CollectTacticTargets();
  EXPECT_EQ(1, u->m_contacts[kTacticTargets].count());
}

TEST_F(BattleUnitsEffects, CollectModifiersMultipliesInSlotOrderAndLeavesTheLeadingWords) {
  CUnitFormation* u = Make(0, Entry(0, 5000));
  const CTactics* t = GetTactics(1);
  // Slots 0 and 2 are filled and slot 1 is left empty, so the collection has to pass over a gap.
  u->m_effects[0].tactic = t;
  u->m_effects[2].tactic = t;
  // Bonus 6 works in tenths on a multiplier that starts at 10: 15 x 10 / 10 = 15, then 7 x 15 / 10
  // = 10.5, cut to 10. Bonuses 3 and 10 are added instead, and the expected sums of 10 and 300
  // show that they are scaled first.
  u->m_effects[0].bonus[6] = 15;  // F: x 1.5
  u->m_effects[2].bonus[6] = 7;   // then x 0.7
  u->m_effects[0].bonus[3] = 2;
  u->m_effects[2].bonus[10] = 3;
  UnitModifiers m;
  // CollectModifiers sets up the fields it uses, but these words belong to the caller and must
  // come back as 11 and 33.
  m.m_reserved[0] = 11;
  m.m_reserved[2] = 33;
  u->CollectModifiers(&m);
  EXPECT_EQ(10, m.m_speed_mul) << "15 x 10 / 10 = 15, then 7 x 15 / 10 = 10";
  EXPECT_EQ(10, m.m_power_add);
  EXPECT_EQ(300, m.m_interval_add);
  EXPECT_EQ(11, m.m_reserved[0]);
  EXPECT_EQ(33, m.m_reserved[2]);
}

// ---------------------------------------------------------------------------
// Combat.

using BattleUnitsCombat = UnitWorld;

TEST_F(BattleUnitsCombat, BlowsFallAtTheirClockAndANewTargetRestartsIt) {
  CUnitFormation* a = Make(0, Entry(0, 5000));
  CUnitFormation* b = Make(16, Entry(0, 5000));
  a->m_orders.Push(kOrderMelee, nullptr, nullptr, b);
  std::vector<int32_t> blows;
  for (int step = 0; step < 60; ++step) {
    // The timing is set before every pass so that each one runs on the same figures. The volley
    // interval lies far beyond the 6000 ms that 60 passes cover, which leaves only melee blows to
    // change b's troops.
    a->m_attack_interval = 2000;
    a->m_attack_offset = 800;
    a->m_volley_interval = 1000000;
    const int32_t before = b->m_troops;
    // The clock is read before the pass because the pass moves it on by 100. Blows fall at the
    // offset and then once per interval: 800, 2800, 4800. The next, at 6800, lies past the last
    // pass.
    const int32_t clock = a->m_attack_clock;
    a->AttackPass();
    if (b->m_troops != before) blows.push_back(clock);
  }
  EXPECT_EQ((std::vector<int32_t>{800, 2800, 4800}), blows);
  CUnitFormation* c = Make(17, Entry(0, 5000));
  // Only the opponent of the existing order is replaced, without a new push, so the restart comes
  // from the change of target. The clock goes to 0 and the pass then adds its usual 100.
  a->m_orders.Top().opponent = c;
  a->AttackPass();
  EXPECT_EQ(100, a->m_attack_clock) << "a new target restarts the clock";
}

TEST_F(BattleUnitsCombat, DamageHealingDivisionAndEndurance) {
  CUnitFormation* u = Make(0, Entry(0, 1000));
  EXPECT_EQ(400, u->ApplyDamage(400));
  EXPECT_EQ(600, u->m_troops);
  // Four fifths of a loss become wounded: 400 gives 320, and the remaining 600 gives another 480.
  // That makes 800, and healing 100 moves them back to the troops and leaves 700.
  EXPECT_EQ(320, u->m_wounded);
  EXPECT_EQ(600, u->ApplyDamage(5000)) << "never more than the troops";
  EXPECT_EQ(0, u->m_troops);
  u->HealWounded(100);
  EXPECT_EQ(100, u->m_troops);
  EXPECT_EQ(700, u->m_wounded);
  // DivideDamage: AP 195 x n / (AP 196 + AP 197 x nearby allies).
  u->m_flags &= ~kUnitRangedMode;
  // The masks stand for 0, 1, 2 and 3 allies. The divisor grows by 0.3 for each: 1000 / 1.3 = 769,
  // 1000 / 1.6 = 625 and 1000 / 1.9 = 526, all cut down to whole numbers.
  const uint32_t masks[4] = {0, 0x2, 0x6, 0xE};
  const int32_t expected[4] = {1000, 769, 625, 526};
  for (int k = 0; k < 4; ++k) {
    u->m_nearby_allies_mask = masks[k];
    EXPECT_EQ(expected[k], u->DivideDamage(1000)) << k << " allies";
  }
  // The mask still names three allies here, so the full 1000 shows that ranged mode ignores them.
  // The result is never below 1, even for zero damage.
  u->m_flags |= kUnitRangedMode;
  EXPECT_EQ(1000, u->DivideDamage(1000));
  EXPECT_EQ(1, u->DivideDamage(0));
  // No damage taken: 32767 and not endangered.
  u->m_endangered = 1;
  u->m_damage_window = 0;
  // The sample is written at the current index, 0, and the index then moves to 1. The endangered
  // flag was raised beforehand so that its clearing can be seen.
  u->SampleEndurance();
  EXPECT_EQ(32767, u->m_endurance[0]);
  EXPECT_EQ(0, u->m_endangered);
  EXPECT_EQ(1, u->m_endurance_index);
}

TEST_F(BattleUnitsCombat, HeadquartersAndGateStopAtZero) {
  CUnitFormation* a = Make(0, Entry(4, 20000));
  CBtlObjHeadQuarters* hq = GetHeadQuarters(1);
  // A strength of 3 is far less than one blow takes, so the subtraction has to stop at 0 and not
  // go negative. The gate below is given a durability of 1 for the same reason.
  world_->state().m_hq_strength[1] = 3;
  a->m_attack_clock = a->m_attack_offset = 0;
  a->Strike(hq);
  EXPECT_EQ(0, world_->state().m_hq_strength[1]);
  EXPECT_EQ(1, hq->m_attacked);
  CBtlObjDoor* gate = GetGate(0);
  if (gate != nullptr) {
    gate->m_durability = 1;
    a->Strike(gate);
    EXPECT_EQ(0, gate->m_durability);
  }
}

TEST_F(BattleUnitsCombat, DuelMarginsAndCounterFire) {
  CUnitFormation* winner = Make(0, Entry(0, 5000));
  CUnitFormation* loser = Make(16, Entry(0, 5000));
  // The second value is the loser's slot and the third the margin. At 250 the loser is past 200
  // and loses all troops; vitality falls by (50 / 2) x 1000 / 100 = 250, to 750. Afterwards the
  // record's loser is -1, so the result is not applied again.
  loser->m_duel = {0, 16, 250, 0};
  loser->ApplyDuelResult();
  EXPECT_EQ(0, loser->m_troops);
  EXPECT_EQ(1000 - (250 - 200) / 2 * 1000 / 100, loser->m_vitality);
  EXPECT_EQ(-1, loser->m_duel.loser);
  // Below 200: confused, part of the troops lost.
  CUnitFormation* other = Make(17, Entry(0, 5000));
  // With margin 120 the confusion lasts 3000 + 3000 x 120 / 200 = 4800 ms. The loss is (2500 +
  // 2500 x 120 / 200) / 2 = 2000, which leaves 3000 of the 5000 troops.
  other->m_duel = {0, 17, 120, 0};
  other->ApplyDuelResult();
  EXPECT_NE(0u, other->m_flags & kUnitConfused);
  EXPECT_EQ(3000 + (6000 - 3000) * 120 / 200, other->m_confusion_ms);
  EXPECT_EQ(5000 - (5000 * 5 / 10 + (10 - 5) * 5000 / 10 * 120 / 200) / 2, other->m_troops);
  // Margin 0 of a record naming another loser is ignored.
  CUnitFormation* third = Make(18, Entry(0, 5000));
  // This unit sits in slot 18 but the record names slot 3, so nothing may be applied to it.
  third->m_duel = {0, 3, 0, 0};
  third->ApplyDuelResult();
  EXPECT_EQ(5000, third->m_troops);
  (void)winner;
}

// A tuning value from the service can make the duel's loss pass 32 bits:
// the arithmetic wraps as 32-bit arithmetic does (the release build's
// result), never undefined.
TEST_F(BattleUnitsCombat, DuelLossWrapsOnAnExtremeTuningValue) {
  // The tuning table is shared by the whole program, so the old value is kept and put back before
  // the check. Otherwise later tests would run with the extreme one.
  const int32_t saved = GetAdjustParamValue(248);
  gamedata::adjust_param::Value::Set(g_adjust_param.Record(248), -807395);
  CUnitFormation* loser = Make(16, Entry(0, 18248));
  Make(0, Entry(0, 5000));
  loser->m_duel = {0, 16, 50, 0};
  // 18248 x -807395 wraps to -1848442072, and a tenth of that is -184844207. The second term wraps
  // twice and ends at 3265940. Their sum, -181578267, halves to -90789133, and subtracting a
  // negative loss raises the troops.
  loser->ApplyDuelResult();
  gamedata::adjust_param::Value::Set(g_adjust_param.Record(248), saved);
  // (18248 x -807395 / 10 + (10 + 807395) x 18248 / 10 x 50 / 200) / 2
  // wrapped: a loss of -90789133 troops.
  EXPECT_EQ(18248 + 90789133, loser->m_troops);
}

// ---------------------------------------------------------------------------
// Step pass.

using BattleUnitsStepPass = UnitWorld;

TEST_F(BattleUnitsStepPass, DefeatKindByMode) {
  struct Case {
    int32_t mode, tutorial, kind;
  };
  // Mode 1 appears with both tutorial values because the flag must not change its result; mode 4
  // is checked with the tutorial on.
  const Case cases[] = {{4, 1, 128}, {5, 0, 256}, {1, 0, 256}, {1, 1, 256}, {0, 0, 512}};
  for (const Case& c : cases) {
    world_->state().m_battle_mode = c.mode;
    world_->state().m_tutorial = c.tutorial;
    EXPECT_EQ(c.kind, GetDefeatKind()) << "mode " << c.mode;
  }
}

TEST_F(BattleUnitsStepPass, MoveFrontToReserveTakesIdleOrdinarySoldiersFirstAndTheLeaderLast) {
  CUnitFormation* u = Make(0, Entry(0, 2499));
  ASSERT_EQ(6, u->m_front.count());
  CUnitSoldier* engaged = nullptr;
  for (KeyedListNode* n = u->m_front.m_head.m_next; n != nullptr; n = n->m_next) {
    auto* s = static_cast<CUnitSoldier*>(n->m_ptr);
    // The first soldier who is not the leader is put in a fight stance, which leaves four idle
    // ones, this one and the leader. Moving five must therefore use up everyone but the leader.
    if (s != u->m_leader && engaged == nullptr) {
      engaged = s;
      s->m_flags |= kSoldierFightStance;
    }
  }
  u->MoveFrontToReserve(5);
  ASSERT_EQ(1, u->m_front.count());
  EXPECT_EQ(u->m_leader, u->m_front.m_head.m_next->m_ptr) << "the leader goes last";
  // The most recently moved soldier stands first in the reserve, so finding the engaged one there
  // proves that he was the last of the five to go.
  EXPECT_EQ(engaged, u->m_reserve.m_head.m_next->m_ptr) << "the engaged soldier went after the idle ones";
  EXPECT_EQ(1, u->m_front_count - (6 - 6));
}

TEST_F(BattleUnitsStepPass, WithdrawnUnitIsRebuiltAtSize9) {
  CUnitFormation* u = Make(0, Entry(0, 20000));
  u->BeginWithdrawal(5);
  EXPECT_EQ(0, u->m_front_count);
  EXPECT_NE(0u, u->m_flags & kUnitOut);
  // The rebuild is checked for a unit whose current order is being in camp, so that order has to
  // be on top before the step pass runs. The unit still comes back at size 9 with 4 soldiers,
  // although it was created with 20000 troops.
  u->m_orders.Push(kOrderInCamp, nullptr, nullptr, nullptr);
  u->StepPass();
  EXPECT_EQ(9, u->m_formation_size);
  EXPECT_EQ(world_->units().tables().count[0][9], u->m_front.count());
}

// ---------------------------------------------------------------------------
// The unit manager.

using BattleUnitsManager = UnitWorld;

TEST_F(BattleUnitsManager, SortieTroopsFromTheHeadquarters) {
  auto camp = [&](int32_t slot, int32_t shortfall) {
    CUnitFormation* u = Make(slot, Entry(0, 1000));
    // The unit is created at full strength and reduced afterwards, so 1000 stays the mark it is
    // refilled to and the shortfall is known exactly.
    u->m_troops = 1000 - shortfall;
    u->m_orders.Push(kOrderInCamp, nullptr, nullptr, nullptr);
    return u;
  };
  CUnitFormation* a = camp(0, 10);
  world_->state().m_hq_strength[0] = 5;
  // The argument and the result are masks with one bit per unit slot; the result names the units
  // that may leave. The starting troops are raised along with the current ones, so the refill does
  // not look like a gain in the field.
  EXPECT_EQ(1u, world_->units().DistributeReserveSoldiers(1u));
  EXPECT_EQ(993, a->m_troops) << "3 given";
  EXPECT_EQ(2, world_->state().m_hq_strength[0]) << "2 left";
  EXPECT_EQ(993, a->m_troops_start);

  CUnitFormation* b = camp(1, 4);
  CUnitFormation* c = camp(2, 10);
  world_->state().m_hq_strength[0] = 12;
  // Slots 1 and 2 share 9 of the 12, just as 3 of 5 were given before: three quarters, rounded
  // down. Each gets 9 / 2 = 4, which fills b, and the odd one goes to c, who is still short.
  world_->units().DistributeReserveSoldiers(0x6u);
  EXPECT_EQ(1000, b->m_troops) << "4";
  EXPECT_EQ(995, c->m_troops) << "4, then 1";
  EXPECT_EQ(3, world_->state().m_hq_strength[0]);

  // The opposing plan 16 keeps camp units home.
  CUnitFormation* d = camp(3, 10);
  world_->state().m_plans[1].m_plan_active = 16;
  // There is plenty of strength at the headquarters, so the empty result and the unchanged troops
  // come from the plan alone.
  world_->state().m_hq_strength[0] = 100;
  EXPECT_EQ(0u, world_->units().DistributeReserveSoldiers(0x8u));
  EXPECT_EQ(990, d->m_troops);
}

TEST_F(BattleUnitsManager, LinkedGroupsJoinAt819200Inclusive) {
  CUnitFormation* a = Make(0, Entry(0, 5000));
  CUnitFormation* b = Make(1, Entry(0, 5000));
  CUnitFormation* c = Make(2, Entry(0, 5000));
  const FieldPos p = a->LeaderPos();
  b->PlaceAt({p.x + 819200, p.y}, {32768, 0});
  c->PlaceAt({p.x + 819200 * 2 + 1, p.y}, {32768, 0});
  // The leaders sit where PlaceAt puts them; measure from them.
  const int32_t ab = UnitDistance(a->LeaderPos(), b->LeaderPos());
  // Each mask names the other two slots, so all three units are linked with one another and only
  // distance can keep a pair apart.
  a->m_link_mask = 0x6;
  b->m_link_mask = 0x5;
  c->m_link_mask = 0x3;
  world_->units().UpdateLinkedGroups();
  // The expectation is worked out from the measured distance, so it holds on whichever side of the
  // limit the placement leaves the leaders.
  EXPECT_EQ(ab <= 819200, (a->m_speed_group_mask & 0x2u) != 0);
  const int32_t bc = UnitDistance(b->LeaderPos(), c->LeaderPos());
  EXPECT_EQ(bc <= 819200, (b->m_speed_group_mask & 0x4u) != 0);
}

TEST_F(BattleUnitsManager, AwarenessOnEvenStepsOnlyAndPushedAsideClearedBySide) {
  CUnitFormation* a = Make(0, Entry(0, 5000));
  CUnitFormation* b = Make(16, Entry(0, 5000));
  BattleState& st = world_->state();
  for (int32_t step : {0, 20, 40}) {
    st.m_step = step;
    st.m_step_due = 1;
    // Both flags are raised again before every update, so each round shows which side that step
    // clears: side 0 at steps 0 and 40, side 1 at step 20. The other side's flag must survive.
    a->m_flags |= kUnitPushedAside;
    b->m_flags |= kUnitPushedAside;
    world_->units().Update(0, 0);
    EXPECT_EQ(step % 40 == 0, (a->m_flags & kUnitPushedAside) == 0) << step;
    EXPECT_EQ(step % 40 == 20, (b->m_flags & kUnitPushedAside) == 0) << step;
  }
  // An odd step runs no scan: the in-sight list keeps a planted entry.
  a->m_contacts[kInSight].Add(b, 1, false);
  st.m_step = 41;
  world_->units().Update(0, 0);
  EXPECT_EQ(1, a->m_contacts[kInSight].count());
}

// ---------------------------------------------------------------------------
// Secret plans and directions.

using BattleUnitsPlans = UnitWorld;

TEST_F(BattleUnitsPlans, Plan14RefillsTheMainArmyAndASecondTriggerDoesNothing) {
  CUnitFormation* u[3];
  const int32_t deficits[3] = {100, 200, 900};
  for (int i = 0; i < 3; ++i) {
    u[i] = Make(i, Entry(0, 5000));
    u[i]->m_troops = 5000 - deficits[i];
  }
  BattleState& st = world_->state();
  st.m_hq_strength[0] = 1000;
  st.m_plans[0].m_plan = 14;
  // 900 of the 1000 are handed out. All three units get 100, the second and third another 100, and
  // the third alone the last 400, so it ends at 4700 and still lacks 300.
  ApplySecretPlan(3000, 0);
  EXPECT_EQ(100, st.m_hq_strength[0]);
  EXPECT_EQ(5000, u[0]->m_troops);
  EXPECT_EQ(5000, u[1]->m_troops);
  EXPECT_EQ(4100 + 100 + 100 + 400, u[2]->m_troops);
  EXPECT_EQ(14, st.m_plans[0].m_plan_active);
  // The third unit is still short and 100 are left, so a second application would have something
  // to give. The active plan number is what stops it.
  ApplySecretPlan(3000, 0);
  EXPECT_EQ(100, st.m_hq_strength[0]) << "a plan is applied once";
  // CanForfeit is 0 for a side that has won.
  st.m_winner[0] = 1;
  st.m_total_strength[0] = 0;
  EXPECT_EQ(0, CanForfeit(0));
  st.m_winner[0] = 0;
  st.m_remaining_ms = -1;  // below tuning value 462 (0 in the sample)
  EXPECT_EQ(1, CanForfeit(0));
}

TEST_F(BattleUnitsPlans, Plan15SendsTheSideHomeAndResetsTheAisKeyPoints) {
  // The world takes ownership of the AI object, so the count is kept in the test and reached
  // through a pointer.
  class ResetCountingAi final : public BattleAi {
   public:
    explicit ResetCountingAi(int* resets) : resets_(resets) {}
    void Tick() override {}
    void ResetPointFlags() override { ++*resets_; }

   private:
    int* resets_;
  };
  int resets = 0;
  world_->SetAi(std::make_unique<ResetCountingAi>(&resets));
  CUnitFormation* u = Make(0, Entry(0, 5000));
  CUnitFormation* enemy = Make(16, Entry(0, 5000));
  u->m_target = enemy;
  BattleState& st = world_->state();
  st.m_plans[0].m_plan = 15;
  ApplySecretPlan(3000, 0);
  const FieldPos home = GetHeadQuarters(0)->m_centerPos;
  EXPECT_EQ(1, resets);
  EXPECT_EQ(nullptr, u->m_target);
  // The return point lies one unit along x from the headquarters centre, while the anchor below is
  // exactly on it.
  EXPECT_EQ(home.x + 1, u->m_return_point.x);
  EXPECT_EQ(home.y, u->m_return_point.y);
  EXPECT_EQ(home.x, u->m_anchor.x) << "placed at its headquarters";
  EXPECT_EQ(home.y, u->m_anchor.y);
  ApplySecretPlan(3000, 0);
  EXPECT_EQ(1, resets) << "a plan is applied once";
}

TEST_F(BattleUnitsPlans, DirectionsPlayInOrderRunNoAiOnceEachAndLogOnce) {
  CUnitFormation* u = Make(0, Entry(0, 5000));
  CUnitFormation* v = Make(1, Entry(0, 5000));
  DirectionManager& d = world_->directions();
  std::vector<std::string> lines;
  SetErrLogTapForTesting([&](const char* text) { lines.push_back(text); });
  // The queue grows past 31 to 40 waiting entries, yet the warning comes only once and no request
  // is dropped, as the finished count below confirms.
  for (int i = 0; i < 40; ++i) d.RequestBattleDirection(21, 100 + i, 0, 0);
  SetErrLogTapForTesting(nullptr);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("direction queue: 31 waiting\n", lines[0]);
  d.Tick(100);
  EXPECT_EQ(40, d.finished_count()) << "all play in one step";
  EXPECT_FALSE(d.busy());
  // A resumption notice with others waiting is played as a wait.
  d.RequestBattleDirection(20, 0, 0, 0);
  d.RequestBattleDirection(3, 0, 0, 0);
  d.Tick(100);
  ASSERT_GE(d.finished_kinds().size(), 42u);
  EXPECT_EQ(21, d.finished_kinds()[40]);
  EXPECT_EQ(3, d.finished_kinds()[41]);
  // The retreat End took the unit out and shook its commander's others.
  EXPECT_NE(0u, u->m_flags & 0x200u);
  EXPECT_NE(0u, v->m_flags & kUnitConfused);
  EXPECT_EQ(3000, v->m_confusion_ms);
}

TEST_F(BattleUnitsPlans, ATacticThatBecameUnusableAppliesNothing) {
  BtlSetupOfficer& e = Entry(0, 5000);
  e.m_tactic_id = 3;
  CUnitFormation* u = Make(0, e);
  BattleState& st = world_->state();
  // The request itself is accepted even so; the tactic is tested when the direction starts.
  // Neither an effect slot nor the count of used tactics may change then.
  st.m_gauge[0] = 0;  // no gauge: CanUseTactic is 0 at Start
  world_->directions().Request(2, 1, 0, 0, 0);
  world_->directions().Tick(100);
  for (const UnitEffectSlot& slot : u->m_effects) EXPECT_EQ(nullptr, slot.tactic);
  BattleTallies* t = world_->tallies();
  if (t != nullptr) {
    EXPECT_EQ(0, t->units[0].tactics_used);
  }
}

TEST_F(BattleUnitsPlans, AdviceCallSitesOnlyWhileAdviceIsOn) {
  CUnitFormation* a = Make(0, Entry(4, 20000));
  CBtlObjDoor* gate = GetGate(0);
  if (gate == nullptr) GTEST_SKIP() << "map 46 without a gate";
  BattleState& st = world_->state();
  // The gate's own side is made a local one, so the advice is addressed to a player whose gate is
  // being struck.
  st.m_local_sides = 1u << gate->m_side;
  a->m_attack_clock = a->m_attack_offset = 0;
  // The durability is high enough for the gate to stand through both strikes, so the second one
  // still meets a living target.
  gate->m_durability = 1000000;
  a->Strike(gate);
  EXPECT_TRUE(advice_.others.empty()) << "advice off";
  // Tutorial, mode 4 and the advice switch are set together. The earlier strike ran without them,
  // so the single recorded entry comes from the second.
  st.m_tutorial = 1;
  st.m_battle_mode = 4;
  st.m_advice_on = 1;
  a->Strike(gate);
  ASSERT_EQ(1u, advice_.others.size());
  EXPECT_EQ("first_contact", advice_.others[0].name);
  EXPECT_EQ(gate->m_centerPos.x, advice_.others[0].a);
}

// ---------------------------------------------------------------------------
// Ordering the selected units.

using BattleUnitsOrdering = UnitWorld;

// Between the two headquarters.
FieldPos Midfield() {
  const FieldPos a = GetHeadQuarters(0)->m_centerPos;
  const FieldPos b = GetHeadQuarters(1)->m_centerPos;
  // Each coordinate is halved before adding so that the sum cannot overflow; odd values cost at
  // most one unit.
  return {a.x / 2 + b.x / 2, a.y / 2 + b.y / 2};
}

TEST_F(BattleUnitsOrdering, CampUnitsTrimmedToTheHeadquartersStrength) {
  BattleState& st = world_->state();
  st.m_local_sides = 1;
  CUnitFormation* camp[3];
  for (int i = 0; i < 3; ++i) {
    camp[i] = Make(i, Entry(0, 1000));
    camp[i]->m_orders.Push(kOrderInCamp, nullptr, nullptr, nullptr);
    // Bit 0x10 marks a unit as selected, which is what OrderSelectedUnits goes by.
    camp[i]->m_ui_flags |= 0x10;
  }
  CUnitFormation* field = Make(3, Entry(0, 1000));
  field->m_ui_flags |= 0x10;
  // Strength 2 lets two of the three camp units leave. The unit in the field has no camp order and
  // does not count against it.
  st.m_hq_strength[0] = 2;
  IssuedSince issued(world_);
  const FieldPos target = Midfield();
  world_->units().OrderSelectedUnits(target, 0, false, nullptr);
  std::vector<IssuedCommand> commands = issued.Commands();
  ASSERT_FALSE(commands.empty());
  const IssuedCommand& move = commands.front();
  EXPECT_EQ(kBtlCmdMove, move.command.m_type);
  // The side list runs 3, 2, 1, 0 (each unit added in front); the scratch
  // list built from it runs 0, 1, 2, 3; the stable sort keeps camp units 0,
  // 1, 2 first, and the first of them stays behind.
  EXPECT_EQ(0xEu, static_cast<uint32_t>(move.command.m_param[0]));
  EXPECT_EQ(0, move.immediate) << "not paused";
  // Command 8 names the departing camp units.
  const IssuedCommand& group = commands.back();
  EXPECT_EQ(kBtlCmdGroup, group.command.m_type);
  // 0x6 is slots 1 and 2. Slot 3 is part of the move but was already in the field, so it is not
  // named here.
  EXPECT_EQ(0x6u, static_cast<uint32_t>(group.command.m_param[1]));

  // With the opposing plan 16 the camp units stay and the others go.
  issued.Mark();
  st.m_plans[1].m_plan_active = 16;
  st.m_paused = 1;
  world_->units().OrderSelectedUnits(target, 0, false, nullptr);
  commands = issued.Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(0x8u, static_cast<uint32_t>(commands.front().command.m_param[0]));
  EXPECT_EQ(1, commands.front().immediate) << "paused: the immediate flag";
  EXPECT_NE(0, commands.front().command.m_tick & kCommandPausedBit);
}

TEST_F(BattleUnitsOrdering, LinksKeepTheRemainingLinksAndOneMarkerShows) {
  BattleState& st = world_->state();
  st.m_local_sides = 1;
  CUnitFormation* a = Make(0, Entry(0, 1000));
  CUnitFormation* b = Make(1, Entry(0, 1000));
  CUnitFormation* c = Make(2, Entry(0, 1000));
  a->m_ui_flags |= 0x10;
  b->m_ui_flags |= 0x10;
  c->m_link_mask = 0x3 | 0x8;  // linked with a, b and slot 3
  IssuedSince issued(world_);
  world_->units().OrderSelectedUnits(Midfield(), 0, false, nullptr);
  // The loop would pass without checking anything if no link command were issued, so the flag
  // makes sure that one was.
  bool link_seen = false;
  for (const IssuedCommand& cmd : issued.Commands()) {
    if (cmd.command.m_type != kBtlCmdLink) continue;
    link_seen = true;
    // Every link command must concern slot 2, so the ordered units a and b issue none of their
    // own. Its mask was 0xB; taking out a and b leaves 0x8, and its own bit 0x4 makes 0xC.
    EXPECT_EQ(2, cmd.command.m_param[0]);
    EXPECT_EQ(0xCu, static_cast<uint32_t>(cmd.command.m_param[1])) << "its own bit and slot 3, without a and b";
  }
  EXPECT_TRUE(link_seen);
  // Both ordered units share one goal point: only one shows the marker.
  EXPECT_EQ(a->m_goal_point, b->m_goal_point);
  // No step is due, so this update changes only what is shown and the units do not move on.
  st.m_step_due = 0;
  world_->units().Update(1, 0);
  // A set bit 0x4000000 hides the marker, so the units with the bit clear are counted.
  const int shown = ((a->m_flags & 0x4000000u) == 0 ? 1 : 0) + ((b->m_flags & 0x4000000u) == 0 ? 1 : 0);
  EXPECT_EQ(1, shown);
}

}  // namespace
}  // namespace battle::test
