#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "battle/field/field_objects.h"
#include "battle/scene_state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "platform/clock.h"
#include "tests/battle/support/recording_advice.h"
#include "tests/battle/support/unit_world.h"

namespace battle::test {
namespace {

class StepClock final : public platform::ClockSource {
 public:
  uint32_t NowMs() override { return now; }
  void SleepMs(uint32_t ms) override { now += ms; }
  platform::LocalTime Now() override { return {}; }
  uint32_t now = 0xFFFFF000u;  // wraps during the test
};

// The unit world with a clock of the test's own and one unit a side.
class DriverWorld : public UnitWorld {
 protected:
  void SetUp() override {
    UnitWorld::SetUp();
    if (HasFatalFailure()) return;
    world_->SetClock(&clock_);
    // One unit a side, so that no main army is gone.
    for (int side = 0; side < 2; ++side) {
      BtlSetupOfficer& e = officers_[side];
      e.m_in_use = 1;
      e.m_officer_id = side;
      e.m_troops = 1000;
      e.m_vitality_percent = 100;
      e.m_leadership = e.m_war = e.m_intelligence = 50;
      ASSERT_EQ(1, world_->units().CreateUnit(side * 16, &e, side, side * 10));
      CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
      world_->units().GetUnit(side * 16)->PlaceAt(hq->m_deployPos[0], hq->m_deployFacing[0]);
    }
    BattleState& s = world_->state();
    s.m_battle_mode = s.m_battle_mode_at_start = 5;
    s.m_remaining_ms = 500000;
    s.m_hq_strength[0] = s.m_hq_strength[1] = 1000;
    s.m_total_strength[0] = s.m_total_strength[1] = 1000;
    s.m_state_flags = kStateFlagRunning;
    ResetClock();
  }
  StepClock clock_;
  BtlSetupOfficer officers_[2];
};

using BattleDriver = DriverWorld;

// Speed x frame interval -> steps after 20 frames and the last fraction.
TEST_F(BattleDriver, StepsByRealTimeAndSpeed) {
  struct Row {
    int32_t speed;
    uint32_t frame_ms;
    int32_t steps;
    int32_t fraction;
  };
  const Row rows[] = {
      {0, 16, 3, 51},  {0, 50, 10, 0},  {0, 100, 20, 0}, {0, 250, 20, 0}, {1, 16, 7, 0},   {1, 50, 20, 0},
      {1, 100, 20, 0}, {1, 250, 20, 0}, {2, 16, 16, 0},  {2, 50, 20, 0},  {2, 100, 20, 0}, {2, 250, 20, 0},
  };
  for (const Row& r : rows) {
    BattleState& s = world_->state();
    s.m_step = 0;
    s.m_turn = 0;
    s.m_speed = r.speed;
    ResetClock();
    for (int f = 0; f < 20; ++f) {
      const int32_t before = s.m_step;
      clock_.now += r.frame_ms;
      ASSERT_EQ(1, RunFrame(0));
      ASSERT_LE(s.m_step - before, 1) << "never two steps in one frame";
    }
    EXPECT_EQ(r.steps, s.m_step) << "speed " << r.speed << " frame " << r.frame_ms;
    EXPECT_EQ(r.fraction, s.m_step_fraction) << "speed " << r.speed << " frame " << r.frame_ms;
    EXPECT_EQ(s.m_step / 2, s.m_turn);
  }
}

// A pause asked for mid-turn is taken in the turn's frame; paused frames
// pile up no time.
TEST_F(BattleDriver, PauseTakenAtTheTurnFrameAndHoldsTheClock) {
  BattleState& s = world_->state();
  clock_.now += 100;
  RunFrame(0);
  ASSERT_EQ(1, s.m_step);
  TogglePause();
  clock_.now += 100;
  RunFrame(0);
  EXPECT_EQ(2, s.m_step);
  EXPECT_EQ(1, s.m_paused) << "taken in the frame of the turn's last step";
  for (int f = 0; f < 10; ++f) {
    clock_.now += 1000;
    RunFrame(0);
  }
  EXPECT_EQ(2, s.m_step);
  TogglePause();
  clock_.now += 50;
  RunFrame(0);
  EXPECT_EQ(2, s.m_step) << "the paused time did not pile up";
  clock_.now += 50;
  RunFrame(0);
  EXPECT_EQ(3, s.m_step);
}

TEST_F(BattleDriver, TimeUpWithEqualTotalsIsADrawOutsideModeZero) {
  struct Row {
    int32_t mode;
    int32_t winner0, winner1;
  };
  for (const Row r : {Row{5, 1, 1}, Row{1, 1, 1}, Row{0, 0, 1}}) {
    BattleState& s = world_->state();
    s.m_battle_mode = r.mode;
    s.m_state_flags = kStateFlagRunning;
    s.m_winner[0] = s.m_winner[1] = 0;
    s.m_remaining_ms = 0;
    s.m_step_due = 1;
    CheckBattleEnd();
    EXPECT_EQ(r.winner0, s.m_winner[0]) << r.mode;
    EXPECT_EQ(r.winner1, s.m_winner[1]) << r.mode;
    EXPECT_EQ(0u, s.m_state_flags & kStateFlagRunning) << "one end sequence";
  }
}

TEST_F(BattleDriver, BlockZeroGaugesRefillTwiceAsOften) {
  BattleState& s = world_->state();
  s.m_remaining_ms = 100000;
  for (int f = 0; f < 40; ++f) {
    clock_.now += 100;
    RunFrame(0);
  }
  // The sample tuning values decide the amounts; what matters is the ratio.
  EXPECT_GE(s.m_gauge[0], s.m_gauge[1]);
  if (s.m_gauge[1] > 0) {
    EXPECT_EQ(s.m_gauge[0], 2 * s.m_gauge[1]);
  }
  EXPECT_LE(s.m_gauge[0], kTacticGaugeCap);
}

// The gate's and the headquarters' warning timers run on the frames' real
// time: an attack after 30 s of calm is announced, one before it is not.
TEST_F(BattleDriver, WarningSoundsFollowTheFramesRealTime) {
  BattleState& s = world_->state();
  s.m_local_sides = 3;
  RecordingHooks hooks;
  world_->links().presentation = &hooks;
  CBtlObjDoor* gate = GetGate(0);
  CBtlObjHeadQuarters* hq = GetHeadQuarters(1);
  ASSERT_NE(nullptr, gate);
  ASSERT_NE(nullptr, hq);
  auto calm_frame = [&] {
    clock_.now += 100;
    ASSERT_EQ(1, RunFrame(0));
  };
  // An attacked frame outside the step: the units' pass clears the marks.
  auto attacked_sounds = [&] {
    hooks.sounds.clear();
    gate->m_attacked = 1;
    hq->m_attacked = 1;
    gate->Update();
    hq->Update();
    gate->m_attacked = 0;
    hq->m_attacked = 0;
    return hooks.sounds;
  };
  // The headquarters' calm timer starts at 5 s and announces an attack
  // once it has gathered 30 s; the gate's starts at 0.
  for (int f = 0; f < 249; ++f) calm_frame();
  EXPECT_EQ(std::vector<int>{}, attacked_sounds()) << "24.9 s of calm";
  calm_frame();
  EXPECT_EQ(std::vector<int>{920}, attacked_sounds()) << "25 s of calm and the 5 s it starts with";
  for (int f = 0; f < 49; ++f) calm_frame();
  EXPECT_EQ(std::vector<int>{}, attacked_sounds()) << "29.9 s of calm at the gate";
  calm_frame();
  EXPECT_EQ(std::vector<int>{923}, attacked_sounds()) << "30 s of calm at the gate";
  EXPECT_EQ(std::vector<int>{}, attacked_sounds()) << "once per 30 s of calm";
  world_->links().presentation = nullptr;
}

}  // namespace
}  // namespace battle::test
