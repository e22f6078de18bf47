// The player's tactic and secret-plan triggers: which store, which
// parameters, and when a plan may not be triggered.
#include <gtest/gtest.h>

#include "battle/plan_commands.h"
#include "tests/battle/support/issued_commands.h"
#include "tests/battle/support/unit_world.h"

namespace battle::test {
namespace {

using BattleCommandsTriggers = UnitWorld;

// The same unit triggers its tactic twice, first with the battle running and then paused, so the
// two passes differ just in which store takes the command and in the paused bit of its tick.
TEST_F(BattleCommandsTriggers, TacticCommandForTheUnitsSide) {
  BattleState& s = world_->state();
  s.m_turn = 7;
  CUnitFormation* u = Make(17, Entry(0, 1000));
  ASSERT_NE(nullptr, u);
  for (const int paused : {0, 1}) {
    s.m_paused = paused;
    // Set again on each pass because a successful trigger swaps the ready flag for the issued one,
    // as the last check of the loop expects.
    s.m_state_flags = kStateFlagRunning | kStateFlagTacticReady;
    IssuedSince issued(world_);
    ASSERT_NE(nullptr, IssueTacticCommand(u));
    const std::vector<IssuedCommand> c = issued.Commands();
    ASSERT_EQ(1u, c.size());
    EXPECT_EQ(kBtlCmdTactic, c[0].command.m_type);
    EXPECT_EQ(17, c[0].command.m_param[0]);
    EXPECT_EQ(paused, c[0].immediate) << "immediate only while paused";
    // The tick holds the turn with the paused bit mixed in, so the bit is masked off before
    // comparing: both passes must give 7, and the bit itself is set just in the paused one.
    EXPECT_EQ(7, c[0].command.m_tick & ~kCommandPausedBit);
    EXPECT_EQ(paused != 0, (c[0].command.m_tick & kCommandPausedBit) != 0);
    EXPECT_EQ(kStateFlagRunning | kStateFlagTacticIssued, s.m_state_flags);
  }
  // Two commands were issued, but the paused one went to the immediate store, so the delayed
  // ring's write index is 1 and not 2.
  EXPECT_EQ(1, world_->delayed_commands().m_write[1]) << "side 1's ring";
  EXPECT_TRUE(advice_.others.empty()) << "advice off";
  // In the tutorial with advice on, advice 6 runs once it is pending.
  s.m_tutorial = 1;
  s.m_advice_on = 1;
  s.m_paused = 0;
  IssueTacticCommand(u);
  ASSERT_EQ(1u, advice_.others.size());
  EXPECT_EQ("once", advice_.others[0].name);
  EXPECT_EQ(6, advice_.others[0].a);
  // Bit 6 marks advice 6 as already shown, so the next trigger must leave the advice count at 1.
  s.m_advice_shown |= 1u << 6;
  IssueTacticCommand(u);
  EXPECT_EQ(1u, advice_.others.size());
  EXPECT_EQ(nullptr, IssueTacticCommand(nullptr));
}

TEST_F(BattleCommandsTriggers, SecretPlanCommandRules) {
  struct Row {
    const char* name;
    int local_side;
    int32_t plan, used, other_active, paused;
    bool issued;
  };
  // Another side's active plan does not block by itself: plan 3 lets side 1 issue plan 14, while
  // plan 10 stops it.
  const Row rows[] = {
      {"side 0", 0, 12, 0, -1, 0, true},
      {"side 1 paused", 1, 14, 0, 3, 1, true},
      {"already used", 0, 12, 1, -1, 0, false},
      {"no plan", 0, -1, 0, -1, 0, false},
      {"blocked by the other side's plan 10", 1, 14, 0, 10, 0, false},
  };
  BattleState& s = world_->state();
  for (const Row& row : rows) {
    // One bit per side, so side 1 gives the mask 2.
    s.m_local_sides = static_cast<uint8_t>(1u << row.local_side);
    s.m_turn = 30;
    s.m_paused = row.paused;
    SecretPlanSlot& own = s.m_plans[row.local_side];
    own.m_plan = row.plan;
    own.m_plan_used = row.used;
    s.m_plans[1 - row.local_side].m_plan_active = row.other_active;
    IssuedSince issued(world_);
    EXPECT_EQ(row.issued, IssueSecretPlanCommand() != nullptr) << row.name;
    const std::vector<IssuedCommand> c = issued.Commands();
    // A refused trigger must also leave both stores untouched, not merely return null.
    ASSERT_EQ(row.issued ? 1u : 0u, c.size()) << row.name;
    if (!row.issued) continue;
    EXPECT_EQ(kBtlCmdSecretPlan, c[0].command.m_type) << row.name;
    EXPECT_EQ(row.local_side, c[0].command.m_param[0]) << row.name;
    EXPECT_EQ(row.plan, c[0].command.m_param[1]) << row.name;
    EXPECT_EQ(row.paused, c[0].immediate) << row.name;
    own.m_plan_used = 0;
    // The next row may play the other side, and the setup never resets the local side's active
    // plan. Without this, the 3 set on side 0 by the second row would still be there when the
    // third row plays side 0.
    s.m_plans[1 - row.local_side].m_plan_active = -1;
  }
}

}  // namespace
}  // namespace battle::test
