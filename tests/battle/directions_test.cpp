// The direction sequencer's battle side with a presentation double: the
// three paths a direction finishes by, the End-once latch, what follows
// every finished direction, and the request operations.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/presentation/directions/direction_manager.h"
#include "battle/run.h"
#include "battle/scene_state.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"
#include "foundation/file_wait.h"
#include "tests/battle/support/unit_world.h"
#include "tests/support/fake_clock.h"

namespace battle::test {
namespace {

// A presentation that plays each shown direction for `frames` updates and
// records the sequencer's calls. With `end_at` >= 0 it applies End itself at
// that update (as a kind's final phase does), before it answers finished.
class PlayingHooks final : public NullBattleHooks {
 public:
  // The counter restarts with each direction, so `frames` and `end_at` count updates of the
  // direction now shown. The vectors keep growing until a test assigns a fresh object.
  void DirectionStarted(int32_t kind, const int32_t*, int silent) override {
    started.push_back(kind);
    started_silent.push_back(silent);
    updates = 0;
  }
  void SkipDirection(const BtlDirectionRequest& r) override { skipped.push_back(r.kind); }
  int UpdateDirection(int32_t elapsed_ms) override {
    elapsed.push_back(elapsed_ms);
    ++updates;
    // The counter has already been raised, so an `end_at` of 1 means the first update and 0 can't
    // match. End goes through the manager's own EndOnce, so the sequencer's later End meets the
    // same latch.
    if (end_at >= 0 && updates == end_at) CurrentWorld()->directions().EndOnce();
    // A one-shot override that clears itself, so a direction started afterwards is judged by
    // `frames` again. It comes after the End check, so an End due at this update is still applied.
    if (finish_next) {
      finish_next = false;
      return 0;
    }
    // 1 means still playing, 0 finished. With `frames` at 3, updates 1 and 2 answer 1 and update 3
    // answers 0.
    return updates < frames ? 1 : 0;
  }
  void DirectionFinished(int shown) override { finished.push_back(shown); }

  int frames = 1;
  int end_at = -1;
  // The next update finishes whatever `frames` says.
  bool finish_next = false;
  int updates = 0;
  std::vector<int32_t> started;
  std::vector<int> started_silent;
  std::vector<int32_t> skipped;
  std::vector<int32_t> elapsed;
  std::vector<int> finished;
};

// Puts the recording presentation and a settable clock into the unit world. Both are members of
// the fixture, so their addresses stay good for the whole test body.
class BattleDirections : public UnitWorld {
 protected:
  void SetUp() override {
    UnitWorld::SetUp();
    world_->links().presentation = &hooks_;
    world_->SetClock(&clock_);
  }
  // The clock pointer is taken out of the world before the base tears the world down. The null
  // check covers a world that was not created.
  void TearDown() override {
    if (world_ != nullptr) world_->SetClock(nullptr);
    UnitWorld::TearDown();
  }
  DirectionManager& D() { return world_->directions(); }
  BattleState& S() { return world_->state(); }

  PlayingHooks hooks_;
  orvex::test::FakeClock clock_{5000};
};

TEST_F(BattleDirections, EachPathEndsOnceAndTellsThePresentation) {
  struct Case {
    const char* name;
    int scene_silent;
    int request_silent;
    int end_at;  // the shown half's own End (-1: none)
    int updates;
    int skips;
    // The value handed to DirectionFinished follows the scene's silence alone: a request that is
    // silent in a scene that is not still reports 1.
    int finished_shown;
  };
  const Case cases[] = {
      {"scene silent", 1, 0, -1, 0, 0, 0},
      {"scene silent, silent request", 1, 1, -1, 0, 0, 0},
      {"request silent", 0, 1, -1, 0, 1, 1},
      {"shown, ended by the sequencer", 0, 0, -1, 3, 0, 1},
      {"shown, ended at its final phase", 0, 0, 2, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning over the member clears the records but keeps its address, so the presentation link
    // set in SetUp stays valid.
    hooks_ = PlayingHooks{};
    hooks_.frames = 3;
    hooks_.end_at = c.end_at;
    S().m_silent = c.scene_silent;
    // The mask is built from a 64-bit value so that only bits 12 to 15 are cleared. A 32-bit
    // complement would be widened with zeros and wipe the upper half of the flags too.
    S().m_state_flags &= ~uint64_t{0xF000};
    const int64_t ends = D().ended_count();
    D().Request(kDirDraw, c.request_silent, 0, 0, 0);
    // Time passes between the request and the first tick, so a step or frame time left at its old
    // value would lie 700 ms behind the clock and fail the checks below.
    clock_.Advance(700);
    int ticks = 0;
    // The bound of 10 turns a direction that doesn't finish into a failed tick count instead of a
    // hang.
    while (D().busy() && ticks < 10) {
      D().Tick(40);
      ++ticks;
    }
    // A silent path makes no updates but still needs one tick to run. A shown one gets its first
    // update in the tick that starts it, so 3 updates take 3 ticks.
    EXPECT_EQ(c.updates == 0 ? 1 : c.updates, ticks);
    EXPECT_EQ(1, D().ended_count() - ends);
    EXPECT_EQ(0x4000u | 0x8000u, S().m_state_flags & 0xF000u);
    EXPECT_EQ(c.updates, hooks_.updates);
    EXPECT_EQ(c.skips, static_cast<int>(hooks_.skipped.size()));
    // This must stop the case on failure, because element 0 is read next.
    ASSERT_EQ(1u, hooks_.finished.size());
    EXPECT_EQ(c.finished_shown, hooks_.finished[0]);
    ASSERT_EQ(1u, hooks_.started_silent.size());
    EXPECT_EQ(c.scene_silent || c.request_silent ? 1 : 0, hooks_.started_silent[0]);
    // The real time the direction took is not caught up.
    EXPECT_EQ(static_cast<int32_t>(clock_.NowMs()), S().m_last_step_time);
    EXPECT_EQ(static_cast<int32_t>(clock_.NowMs()), S().m_last_frame_time);
  }
  // Only the last case is left in the double here, since it is replaced at the top of each round:
  // three updates of 40 ms.
  EXPECT_EQ((std::vector<int32_t>{40, 40, 40}), hooks_.elapsed) << "the step's elapsed time is passed on";
}

TEST_F(BattleDirections, EveryKindEndsOnceOnEveryPath) {
  // Kinds whose End needs a unit get one in slot 0 (missing: slot 5).
  Make(0, Entry(0, 5000));
  Make(1, Entry(0, 5000));
  S().m_gauge[0] = 1000;
  for (int kind = 0; kind < kDirectionKinds; ++kind) {
    // Path 0 is shown, path 1 has a silent request and path 2 a silent scene.
    for (int path = 0; path < 3; ++path) {
      for (int present = 0; present < 2; ++present) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " path " << path << " present " << present);
        hooks_ = PlayingHooks{};
        hooks_.frames = 2;
        // End comes at update 1 and the direction finishes at update 2, so on the shown path the
        // sequencer reaches its own End with the latch already set. A second End would raise the
        // count to 2. The silent paths make no updates, so there End has to come from the
        // sequencer.
        hooks_.end_at = 1;
        S().m_silent = path == 2 ? 1 : 0;
        S().m_state_flags &= ~uint64_t{0x8000};
        const int64_t ends = D().ended_count();
        // A missing record: a unit slot without a unit, a plan id without a
        // record.
        const int32_t v1 = kind == kDirSecretPlan ? 0 : (present != 0 ? 0 : 5);
        // For the plan kind the values are {0, 10} with a record and {0, 19} without. The other
        // kinds get {0, 0} for the unit in slot 0 or {5, 0} for the empty slot.
        const int32_t v2 = kind == kDirSecretPlan ? (present != 0 ? 10 : 19) : 0;
        D().Request(kind, path == 1 ? 1 : 0, v1, v2, 0);
        for (int t = 0; t < 5 && D().busy(); ++t) D().Tick(100);
        EXPECT_FALSE(D().busy());
        // The plan and the tactic apply End only when they may (CanEnd).
        if (kind != kDirTactic && kind != kDirSecretPlan) {
          EXPECT_EQ(1, D().ended_count() - ends);
        }
        // This bound holds for the tactic and the plan as well: they may end zero times or once,
        // but not twice.
        EXPECT_LE(D().ended_count() - ends, 1);
        // Slot 0 is emptied so that a plan left there by one round can't change the outcome of the
        // next.
        if (kind == kDirSecretPlan) S().m_plans[0] = SecretPlanSlot{};
      }
    }
  }
}

TEST_F(BattleDirections, VictoryKeepsPlayingAfterItsEnd) {
  hooks_.frames = 5;
  // End falls on update 2 of 5. Tick 1 shows only what Start did, tick 2 adds the 0x8000 bit, and
  // the direction goes on until tick 5 without a second End.
  hooks_.end_at = 2;
  D().RequestBattleDirection(kDirWin, 0, 0, 0);
  D().Tick(100);
  EXPECT_EQ(kStateFlagWon, S().m_state_flags & 0x9000u) << "Start: shown, not finished";
  D().Tick(100);
  EXPECT_EQ(0x9000u, S().m_state_flags & 0x9000u);
  EXPECT_TRUE(D().busy()) << "the title still plays";
  EXPECT_EQ(kDirWin, D().GetPlayingDirectionKind());
  while (D().busy()) D().Tick(100);
  EXPECT_EQ(1, D().ended_count());
}

TEST_F(BattleDirections, ATacticThatCannotEndIsNeitherSkippedNorApplied) {
  BtlSetupOfficer& e = Entry(0, 5000);
  e.m_tactic_id = 3;
  Make(0, e);
  // With the gauge empty, tactic 3 may not apply its End. The request is silent, so SkipDirection
  // would otherwise be expected, as in the table of the first test.
  S().m_gauge[0] = 0;
  D().Request(kDirTactic, 1, 0, 0, 0);
  D().Tick(100);
  EXPECT_TRUE(hooks_.skipped.empty()) << "no voice, effect or banner";
  EXPECT_EQ(0, D().ended_count());
  // The presentation is told of the finish even though nothing was skipped or ended. The 1
  // reflects a scene that is not silent.
  EXPECT_EQ((std::vector<int>{1}), hooks_.finished);
}

TEST_F(BattleDirections, ASoundAndTheWaitBehindItStartInTheSameTick) {
  hooks_.frames = 1;
  D().RequestBattleDirection(kDirSound, 13, 0, 0);
  D().RequestBattleDirection(kDirWait, 500, 0, 0);
  hooks_.frames = 1;
  D().Tick(100);
  // The sound finishes at its first update, and the same tick goes on to start the wait queued
  // behind it.
  EXPECT_EQ((std::vector<int32_t>{kDirSound, kDirWait}), hooks_.started);
  EXPECT_FALSE(D().busy()) << "this double finishes the wait at its first update too";
  // A presentation that plays the wait for longer: still playing.
  hooks_ = PlayingHooks{};
  hooks_.frames = 3;
  D().RequestBattleDirection(kDirWait, 500, 0, 0);
  D().Tick(100);
  EXPECT_EQ(kDirWait, D().GetPlayingDirectionKind());
}

TEST_F(BattleDirections, PlayNowLeavesTheQueueAndThePlayingKindAlone) {
  hooks_.frames = 10;
  D().RequestBattleDirection(kDirWait, 500, 0, 0);
  D().RequestBattleDirection(kDirWait, 500, 0, 0);
  D().Tick(100);
  ASSERT_EQ(kDirWait, D().GetPlayingDirectionKind());
  // The first wait has left the queue to play and the second is still in it. PlayNow must change
  // neither.
  ASSERT_EQ(1, D().pending());
  D().PlayNow(kDirDraw, 0, 0);
  EXPECT_EQ(0x4000u | 0x8000u, S().m_state_flags & 0xC000u) << "Start and End applied";
  EXPECT_EQ(kDirWait, D().GetPlayingDirectionKind());
  EXPECT_EQ(1, D().pending());
  EXPECT_EQ((std::vector<int32_t>{kDirWait}), hooks_.started) << "nothing shown";
  // The playing wait still ends once, through its own latch.
  const int64_t ends = D().ended_count();
  while (D().GetPlayingDirectionKind() == kDirWait && D().finished_count() == 0) D().Tick(100);
  // The count was taken after PlayNow, so whatever PlayNow added to it is left out and the rise of
  // 1 belongs to the wait.
  EXPECT_EQ(ends + 1, D().ended_count());
}

TEST_F(BattleDirections, RequestOperationsWriteTheirValues) {
  DirectionManager& d = D();
  // The arrow at a field point: the block {x, y, -1, -1, mask 0, loop 1,
  // wait 0, ms}.
  hooks_.frames = 100;
  // Field positions carry 10 fraction bits: 5 << 10 | 3 is 5123 and comes out as 5, and 7 << 10 is
  // 7168 and comes out as 7. The low 3 shows that the fraction is dropped.
  d.RequestArrowAt(FieldPos{5 << 10 | 3, 7 << 10}, 2000);
  // A tick of 0 ms is enough to move the request from the queue to playing, where playing_request
  // can read it. The 100 frames keep it there.
  d.Tick(0);
  const BtlDirectionRequest& a = d.playing_request();
  ArrowBlock b;
  std::memcpy(&b, a.values, sizeof(b));
  EXPECT_EQ(kDirArrow, a.kind);
  EXPECT_EQ(5, b.x0);
  EXPECT_EQ(7, b.y0);
  EXPECT_EQ(-1, b.x1);
  EXPECT_EQ(-1, b.y1);
  EXPECT_EQ(0, b.screen_mask);
  EXPECT_EQ(1, b.loop);
  EXPECT_EQ(0, b.wait_for_end);
  EXPECT_EQ(2000, b.duration_ms);
  d.Reset();

  // The officer forms: id and portrait from the record, nothing for null.
  // An officer record with id -5 (signed) and portrait 300.
  uint8_t record[gamedata::person::kBytes] = {};
  gamedata::person::Id::Set(record, -5);
  gamedata::person::Face::Set(record, 300);
  CPerson officer;
  officer.Attach(record);
  const CPerson* p = &officer;
  // Each of the three null calls must leave the queue empty, or the count of 4 below would be off.
  d.RequestOpeningDirectionOfOfficer(nullptr, 0);
  d.RequestWinDirectionOfUnit(nullptr);
  d.RequestOpeningDirectionOfUnit(nullptr);
  EXPECT_EQ(0, d.pending());
  d.RequestOpeningDirectionOfOfficer(p, 1);
  d.RequestWinDirectionOfOfficer(p, 0);
  BtlSetupOfficer& e = Entry(0, 5000);
  e.m_face_id = 77;
  // The officer forms pass on the third value they are given, 1 and then 0. The unit forms take
  // none, and a unit in slot 17 yields 1 for both.
  CUnitFormation* u = Make(17, e);
  d.RequestOpeningDirectionOfUnit(u);
  d.RequestWinDirectionOfUnit(u);
  ASSERT_EQ(4, d.pending());
  const int32_t id = -5;
  const int32_t face = 300;
  const int32_t expected[4][4] = {{kDirOpening, id, face, 1},
                                  {kDirWin, id, face, 0},
                                  {kDirOpening, e.m_officer_id, 77, 1},
                                  {kDirWin, e.m_officer_id, 77, 1}};
  for (const auto& row : expected) {
    // One tick starts the next request so it can be compared. `finish_next` then ends it in the
    // second tick despite the 100 frames, which makes room for the following row.
    d.Tick(0);
    const BtlDirectionRequest& r = d.playing_request();
    EXPECT_EQ(row[0], r.kind);
    EXPECT_EQ(row[1], r.values[0]);
    EXPECT_EQ(row[2], r.values[1]);
    EXPECT_EQ(row[3], r.values[2]);
    hooks_.finish_next = true;
    d.Tick(0);
  }
}

TEST_F(BattleDirections, EndReasonStartsTheTutorialsLastAdviceOnlyInATutorial) {
  class Advice final : public AdviceOff {
   public:
    void ShowAdviceSequence29() override { ++calls; }
    int calls = 0;
  };
  struct Case {
    int tutorial, mode, advice_on, calls;
  };
  // Advice is shown only when the tutorial and the advice switch are both on and the mode is 4 or
  // 5. Rows 2 and 3 turn off one switch each, and rows 4 and 5 try modes 1 and 2.
  const Case cases[] = {{1, 4, 1, 1}, {0, 4, 1, 0}, {1, 4, 0, 0}, {1, 1, 1, 0}, {1, 2, 1, 0}, {1, 5, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tutorial << " " << c.mode << " " << c.advice_on);
    Advice advice;
    world_->links().advice = &advice;
    S().m_tutorial = c.tutorial;
    S().m_battle_mode = c.mode;
    S().m_advice_on = c.advice_on;
    D().Reset();
    D().RequestEndReasonDirection(3);
    EXPECT_EQ(c.calls, advice.calls);
    // The end reason is queued in every row, whether or not the advice was shown. The Reset above
    // keeps requests of earlier rows out of the count.
    EXPECT_EQ(1, D().pending());
    // `advice` lives for one round only, so the link goes back to the fixture's object before it
    // is destroyed.
    world_->links().advice = &advice_;
  }
}

// A direction whose update pumps a frame, as the modal message and movie
// loops do.
class PumpingHooks final : public NullBattleHooks {
 public:
  // Answering 1 each time keeps the direction playing, so every step of the test finds the
  // sequencer busy.
  int UpdateDirection(int32_t) override {
    CallFramePumpHook();
    return 1;
  }
};

// The pump hook is a plain function that can't carry state, so the count lives at namespace scope
// and the test sets it to 0 first.
int g_pumps = 0;
int PumpOnly() {
  ++g_pumps;
  return 0;
}
int PumpThatSteps() {
  ++g_pumps;
  StepSimulation();
  return 0;
}

TEST_F(BattleDirections, FramesPumpedInsideADirectionNeverStepTheBattle) {
  PumpingHooks pumping;
  world_->links().presentation = &pumping;
  SetFramePumpHook(PumpOnly);
  g_pumps = 0;
  BattleState& s = S();
  D().RequestBattleDirection(kDirWait, 1000, 0, 0);
  const int32_t step = s.m_step;
  const int32_t battle_ms = s.m_battle_ms;
  for (int i = 0; i < 3; ++i) {
    // A step is marked due before each call, so the battle stands still because of the direction
    // and not for lack of a due step. If the three steps ran, the battle time would rise.
    s.m_step_due = 1;
    s.m_frame_delta = 100;
    StepSimulation();
  }
  EXPECT_EQ(3, g_pumps);
  EXPECT_EQ(step, s.m_step);
  EXPECT_EQ(battle_ms, s.m_battle_ms);
  EXPECT_TRUE(D().busy());
  // A pump that would step the battle from inside the step: a debug build
  // stops on the guard, a release build returns at once.
  SetFramePumpHook(PumpThatSteps);
  s.m_step_due = 1;
  EXPECT_DEBUG_DEATH(StepSimulation(), "a battle step entered while a step runs");
  // A debug build runs the statement above in a child process, so this process hasn't stepped. In
  // a release build it runs here, and the nested call that returned early must not leave the flag
  // set.
  EXPECT_FALSE(world_->stepping);
  // The hook is not part of the fixture, so it is cleared here or it would still be called in
  // later tests.
  SetFramePumpHook(nullptr);
  // `pumping` is a local and is gone before TearDown runs, so the link must point back to the
  // member first.
  world_->links().presentation = &hooks_;
}

TEST_F(BattleDirections, TheOpeningIsRequestedForThePlayersSide) {
  BtlSetupOfficer& e = Entry(0, 5000);
  e.m_face_id = 41;
  Make(16, e);
  Make(0, Entry(0, 5000));
  BtlSetup setup;
  setup.Init();
  world_->setup = &setup;
  S().m_local_sides = 2;
  // Not mode 0: the first unit of the player's side (slot 16).
  S().m_battle_mode = 5;
  // A request already waiting shows the emptying: if it were kept, two would be pending after the
  // opening is requested.
  D().RequestBattleDirection(kDirWait, 100, 0, 0);
  RequestBattleOpening(*world_);
  ASSERT_EQ(1, D().pending()) << "the sequencer was emptied first";
  hooks_.frames = 100;
  D().Tick(0);
  const BtlDirectionRequest& r = D().playing_request();
  EXPECT_EQ(kDirOpening, r.kind);
  EXPECT_EQ(e.m_officer_id, r.values[0]);
  EXPECT_EQ(41, r.values[1]);
  EXPECT_EQ(1, r.values[2]);
  EXPECT_EQ(0x1u, S().m_state_flags & 0x1u) << "the opening plays";
  hooks_.finish_next = true;
  D().Tick(0);
  EXPECT_EQ(0u, S().m_state_flags & 0x1u);
  // Mode 0: the side's commander officer; without a record nothing.
  S().m_battle_mode = 0;
  // -1 stands for no commander on side 1. The count of 0 below also shows that no opening is
  // queued in that case.
  setup.m_commander_officer[1] = -1;
  RequestBattleOpening(*world_);
  EXPECT_EQ(0, D().pending());
  // `setup` is a local, so the world must let go of it before the test body ends.
  world_->setup = nullptr;
}

TEST(BattleSetupPlayerName, IsBoundedAndNeverEndsInALoneLeadByte) {
  struct Case {
    const char* name;
    std::string field;  // the 20 bytes (shorter: NUL-padded)
    std::string expected;
  };
  const std::string twenty(20, 'a');
  // Lead bytes are found by walking from the start, not by looking at the last byte. In
  // "\x82\x82\x82" the first two form one character and the third is left alone, so two bytes
  // remain; in "\x82\xa0" the pair is whole and stays.
  const Case cases[] = {
      {"short", "abc", "abc"},
      {"20 bytes, unterminated", twenty, twenty},
      {"lone lead byte at the field's end", std::string(19, 'a') + "\x82", std::string(19, 'a')},
      {"lone lead byte before the NUL", "ab\x82", "ab"},
      {"double-byte character at the end kept", std::string(18, 'a') + "\x82\xa0", std::string(18, 'a') + "\x82\xa0"},
      {"trail byte in the lead range is not a lead", "\x82\x82\x82", "\x82\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BtlSetup setup;
    // Everything around the tested field is filled with 'z', so reading past its 20 bytes would
    // show up in the result.
    std::memset(setup.m_side_name, 'z', sizeof(setup.m_side_name));
    // Index 13 is side 1, entry 3, as each side holds 10 names. The field therefore starts 60
    // bytes into that side's block.
    char* field = setup.m_side_name[1] + 3 * kPlayerNameBytes;
    std::memset(field, 0, kPlayerNameBytes);
    std::memcpy(field, c.field.data(), c.field.size());
    EXPECT_EQ(c.expected, GetSetupPlayerName(setup, 13));
  }
  BtlSetup setup;
  EXPECT_EQ("", GetSetupPlayerName(setup, -1));
  // Two sides of 10 names give indexes 0 to 19, so 20 is the first one past the end. Like -1, it
  // yields an empty name.
  EXPECT_EQ("", GetSetupPlayerName(setup, 20));
}

}  // namespace
}  // namespace battle::test
