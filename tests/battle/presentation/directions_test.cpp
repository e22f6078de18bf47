// The shown directions on the sequencer: a stage over a recording scene
// double in a world on sample map 46. Timelines of the camera move, the
// wait, the sound, the image and the resumption notice, the screen effects
// after each shown direction, and the secret-plan and gate movies through
// the movie slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "battle/presentation/camera/battle_camera.h"
#include "battle/presentation/movies/battle_movies.h"
#include "battle/presentation/scene/display_helpers.h"
#include "battle/presentation/steps/advice_name.h"
#include "battle/presentation/steps/direction_stage.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "data/gamedata/game_data.h"
#include "platform/sj.h"
#include "tests/battle/presentation/direction_doubles.h"

namespace battle::test {
namespace {

// Plays the stage's direction alone (outside the queue) in steps of `ms`;
// the opacity after each running update, -1 once finished.
std::vector<int32_t> PlayImage(DirectionStage& stage, RecordingDirectionScene& scene, const int32_t values[8],
                               int32_t kind, std::vector<std::size_t>* sounds_after) {
  // The direction runs on the stage alone, so Start and Update are called here by hand, not by the
  // queue's own steps.
  stage.Start(kind, values, 0);
  std::vector<int32_t> opacities;
  // The bound of 200 steps, 10 seconds at 50 ms, ends the loop if Update never returns 0. The
  // caller then sees too many opacities instead of a test that hangs.
  for (int step = 0; step < 200; ++step) {
    const int running = stage.Update(50);
    // The sound count is taken before the break, so sounds_after has one entry more than the
    // opacities when the direction finishes. Entry i belongs to update i, the one at clock i * 50.
    sounds_after->push_back(scene.kept_sounds.size());
    if (running == 0) break;
    EXPECT_TRUE(scene.camera.locked());
    opacities.push_back(scene.opacity);
  }
  return opacities;
}

// Each case is played to its end and compared with a timeline worked out here from its three
// durations. The sound is then located by the update at which the count of kept sounds rises.
TEST_F(BattlePresentationDirections, ImageAndResumptionTimelines) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t values[8];
    int32_t part, sound, in, hold, out;
  };
  // The resumption passes only zeros as its values, so its picture, sound and times of 250, 1500
  // and 250 ms must come from the direction itself. In the image cases the five values are the
  // picture part, the sound and the three durations.
  const Case cases[] = {
      {"image", kDirImage, {5, 30, 200, 300, 400}, 5, 30, 200, 300, 400},
      {"image without a sound", kDirImage, {6, -1, 100, 100, 100}, 6, -1, 100, 100, 100},
      {"resumption", kDirResumption, {}, 2132, 22, 250, 1500, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs an empty recorder, because the checks below count all pictures and sounds
    // since the reset.
    scene_ = RecordingDirectionScene{};
    std::vector<std::size_t> sounds_after;
    const std::vector<int32_t> opacities = PlayImage(hooks_.stage, scene_, c.values, c.kind, &sounds_after);
    // The first update shows the picture and starts the clock at 0.
    std::vector<int32_t> expected;
    // The value is carried through the hold, which therefore keeps the last step of the fade-in
    // and not 255. For 200, 300 and 400 ms the fade-in gives 0, 63, 127 and 191, the hold repeats
    // 191 from t = 200 to 450, and the fade-out starts at 255 at t = 500, then 224, down to 32 at
    // t = 850.
    int32_t last = 0;
    for (int32_t t = 0; t < c.in + c.hold + c.out; t += 50) {
      if (t < c.in)
        last = t * 255 / c.in;
      else if (t >= c.in + c.hold)
        last = 255 - (t - c.in - c.hold) * 255 / c.out;
      expected.push_back(last);
    }
    EXPECT_EQ(expected, opacities);
    // An assertion, since the lines below index the first picture.
    ASSERT_EQ(1u, scene_.shown.size());
    EXPECT_EQ(136, scene_.shown[0].group);
    EXPECT_EQ(c.part, scene_.shown[0].part);
    EXPECT_EQ(0x30000, scene_.shown[0].z);
    EXPECT_FALSE(scene_.picture_alive) << "given back";
    EXPECT_FALSE(scene_.camera.locked());
    if (c.sound < 0) {
      EXPECT_TRUE(scene_.kept_sounds.empty());
      continue;
    }
    EXPECT_EQ((std::vector<int32_t>{c.sound}), scene_.kept_sounds) << "the sound exactly once";
    // With a fade-in of 200 ms this is update 4, at t = 200; update 3, at t = 150, must still be
    // silent. The subtraction below needs a fade-in of at least one 50 ms step.
    const std::size_t hold_start = static_cast<std::size_t>(c.in / 50);
    EXPECT_EQ(0u, sounds_after[hold_start - 1]);
    EXPECT_EQ(1u, sounds_after[hold_start]) << "at the hold's first update";
  }
  // No sprite: finished at the first update, nothing locked.
  scene_ = RecordingDirectionScene{};
  // Set after the reset above, which would otherwise put the flag back to its default.
  scene_.refuse_pictures = true;
  const int32_t values[8] = {5, 30, 200, 300, 400};
  hooks_.stage.Start(kDirImage, values, 0);
  EXPECT_EQ(0, hooks_.stage.Update(50));
  EXPECT_FALSE(scene_.camera.locked());
  EXPECT_TRUE(scene_.kept_sounds.empty());
}

TEST_F(BattlePresentationDirections, ResumptionAloneIsTheNoticeWithOthersAWait) {
  D().RequestBattleDirection(kDirResumption, 0, 0, 0);
  // The 2000 ms take 40 running updates, at t = 0 to 1950, and one more that finds the time over.
  EXPECT_EQ(2000 / 50 + 1, RunToIdle(50));
  EXPECT_EQ(1u, scene_.shown.size());
  EXPECT_EQ((std::vector<int32_t>{22}), scene_.kept_sounds);
  scene_.shown.clear();
  scene_.kept_sounds.clear();
  // Both requests are queued before the next step, so the resumption is no longer alone when it
  // starts and a plain wait takes its place.
  D().RequestBattleDirection(kDirResumption, 0, 0, 0);
  D().RequestBattleDirection(kDirSound, 13, 0, 0);
  Step(100);
  EXPECT_EQ(kDirWait, D().GetPlayingDirectionKind());
  // The 1 is the Step above. The wait counts its first step's time, unlike the picture's clock, so
  // 500 ms end at the fifth step, and the sound behind it starts in that same step.
  EXPECT_EQ(500 / 100, 1 + RunToIdle(100)) << "a 500 ms wait";
  EXPECT_TRUE(scene_.shown.empty());
  EXPECT_EQ((std::vector<int32_t>{13}), scene_.flat_sounds);
}

TEST_F(BattlePresentationDirections, CameraMoveFinishesAtTheTargetOrAfterItsDuration) {
  struct Case {
    const char* name;
    int32_t x, y, duration;  // the request's map units and ms
    int32_t scale;           // view units per map unit
    bool locked_before;
    int steps;  // 100 ms steps to the end
  };
  // The camera stands at 1500, 1300 in view units. The last case asks for 750, 650 at scale 2,
  // which is that same point, so it ends in one step in spite of its 1000 ms.
  const Case cases[] = {
      {"target is the current point", 1500, 1300, 1000, 1, false, 1},
      {"duration 0", 1700, 1400, 0, 1, false, 1},
      {"glide reaches the target with its duration", 1700, 1400, 1000, 1, false, 10},
      {"locked camera waits the full duration", 1700, 1400, 800, 1, true, 8},
      {"the view scale converts the target", 750, 650, 1000, 2, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene_ = RecordingDirectionScene{};
    scene_.scale = c.scale;
    // A camera already locked refuses the move and never reaches the target, so only the duration
    // can end the direction: 800 ms, eight steps.
    scene_.camera.SetLocked(c.locked_before);
    D().RequestBattleDirection(kDirCameraMove, c.x, c.y, c.duration);
    EXPECT_EQ(c.steps, RunToIdle(100));
    // The stage's direction object is read after its end; it still holds the target, already
    // converted to view units.
    const auto* move = static_cast<CBtlDirectionCameraMove*>(hooks_.stage.direction(kDirCameraMove));
    EXPECT_EQ(c.x * c.scale, move->target().x);
    EXPECT_EQ(c.y * c.scale, move->target().y);
    // The camera is moved at the frame's start, before the step: it arrives
    // one frame after the direction's time ran out.
    scene_.camera.Update(100);
    if (!c.locked_before && c.duration > 0) {
      EXPECT_EQ(c.x * c.scale, scene_.camera.centre().x);
      EXPECT_EQ(c.y * c.scale, scene_.camera.centre().y);
    }
    if (c.locked_before) {
      EXPECT_EQ(1500, scene_.camera.centre().x) << "the move was refused";
    }
    // This holds for the locked case too: the lock set before the request is also released.
    EXPECT_FALSE(scene_.camera.locked()) << "End unlocks";
  }
}

TEST_F(BattlePresentationDirections, WaitLocksTheCameraForItsDurationAndZeroEndsAtOnce) {
  D().RequestBattleDirection(kDirWait, 0, 0, 0);
  EXPECT_EQ(1, RunToIdle(100));
  EXPECT_FALSE(scene_.camera.locked());
  // Three steps in all: the one below, after which the lock is seen, and the two counted by
  // RunToIdle.
  D().RequestBattleDirection(kDirWait, 300, 0, 0);
  Step(100);
  EXPECT_TRUE(scene_.camera.locked());
  EXPECT_EQ(2, RunToIdle(100));
  EXPECT_FALSE(scene_.camera.locked());
}

TEST_F(BattlePresentationDirections, ASoundAndTheWaitBehindItStartInTheSameTick) {
  D().RequestBattleDirection(kDirSound, 13, 0, 0);
  D().RequestBattleDirection(kDirWait, 500, 0, 0);
  Step(100);
  EXPECT_EQ((std::vector<int32_t>{13}), scene_.flat_sounds);
  EXPECT_EQ(kDirWait, D().GetPlayingDirectionKind());
  // The sound takes no time of its own, so it is already counted as finished while the wait behind
  // it plays.
  EXPECT_EQ(1, D().finished_count());
}

TEST_F(BattlePresentationDirections, ScreenEffectsStopAfterEachDirectionUnlessTheSceneIsSilent) {
  D().RequestBattleDirection(kDirWait, 200, 0, 0);
  D().Request(kDirWait, 1, 200, 0, 0);
  RunToIdle(100);
  // Both waits stop the effects at their end, though only one of them pumped a frame at its start.
  EXPECT_EQ(2, scene_.effect_stops);
  EXPECT_EQ(1, scene_.frames_pumped) << "a frame at the shown Start only";
  // The counters are not reset, so the unchanged 2 and 1 below show that the silent wait added
  // nothing. Its 200 ms take one step instead of two.
  world_->state().m_silent = 1;
  D().RequestBattleDirection(kDirWait, 200, 0, 0);
  EXPECT_EQ(1, RunToIdle(100)) << "ended at once";
  EXPECT_EQ(2, scene_.effect_stops);
  EXPECT_EQ(1, scene_.frames_pumped);
}

TEST_F(BattlePresentationDirections, ZoomTogglesOnlyToAnotherLevel) {
  D().RequestBattleDirection(kDirCameraZoom, 0, 0, 0);
  D().RequestBattleDirection(kDirCameraZoom, 1, 0, 0);
  D().RequestBattleDirection(kDirCameraZoom, 1, 0, 0);
  // The scene starts at level 0: the first request asks for the level it has, the second toggles,
  // and the third finds level 1 already set. None of them takes time, so one step ends all three.
  EXPECT_EQ(1, RunToIdle(100));
  EXPECT_EQ(1, scene_.zoom_toggles);
}

// The first plan id of the sample with a valid record.
int32_t SamplePlan() {
  // The null test has to come first, as an id may have no record. The caller asserts on the -1
  // returned when no id below 20 is valid.
  for (int32_t id = 0; id < 20; ++id)
    if (const CHisaku* h = GetHisaku(id); h != nullptr && h->IsValid()) return id;
  return -1;
}

TEST_F(BattlePresentationDirections, SecretPlanPlaysItsMovieThroughTheSlotAndIsAppliedOnce) {
  const int32_t plan = SamplePlan();
  ASSERT_GE(plan, 0) << "the sample has secret plans";
  Make(0, Entry(0, 5000));
  BtlSetup setup;
  // Fifteen bytes copy the 14 characters and their terminator.
  std::memcpy(setup.m_side_name[0], "0123456789abcd", 15);
  world_->setup = &setup;
  BattleState& s = world_->state();
  s.m_local_sides = 1;
  s.m_battle_mode = 5;
  // Any start other than 0 will do; it makes the clearing checked below visible.
  s.m_wait_start = 1234;
  RecordingMovies movies;
  SetBattleMovies(&movies);
  D().Request(kDirSecretPlan, 0, 0, plan, 0);
  RunToIdle(100);
  ASSERT_EQ(1u, movies.calls.size());
  const RecordingMovies::Call& c = movies.calls[0];
  EXPECT_EQ(plan, c.plan);
  EXPECT_EQ("0123456789\x81\x63", c.name) << "a 14-byte name shortened";
  EXPECT_EQ(0, c.gate_flag);
  EXPECT_EQ(1, c.not_online);
  EXPECT_EQ(1, c.mode_flag);
  EXPECT_EQ(5, c.battle.battle_mode);
  EXPECT_EQ(1u, c.battle.side_mask);
  EXPECT_EQ(0u, s.m_wait_start) << "the window's close clears the wait timer's start";
  EXPECT_EQ((std::vector<int32_t>{112}), scene_.flat_sounds);
  EXPECT_EQ((std::vector<int32_t>{9}), scene_.sections) << "the player's own plan";
  EXPECT_EQ(1, D().ended_count());
  EXPECT_EQ(1, s.m_plans[0].m_plan_used);
  EXPECT_FALSE(scene_.camera.locked());

  // Without a movie the phases still run and the plan is applied; a used
  // plan shows and applies nothing.
  SetBattleMovies(nullptr);
  // A fresh slot makes the plan unused for side 1, so that it can be applied there once more.
  s.m_plans[1] = SecretPlanSlot{};
  D().Request(kDirSecretPlan, 0, 1, plan, 0);
  EXPECT_EQ(3, RunToIdle(100));
  EXPECT_EQ((std::vector<int32_t>{9, 7}), scene_.sections) << "the opponent's plan";
  EXPECT_EQ(2, D().ended_count());
  EXPECT_EQ(1, s.m_plans[1].m_plan_used);
  D().Request(kDirSecretPlan, 0, 1, plan, 0);
  EXPECT_EQ(1, RunToIdle(100));
  // The count stays at 2 and the plan ends in one step, not three: a used plan goes through no
  // phases.
  EXPECT_EQ(2, D().ended_count());
  EXPECT_EQ(2u, scene_.flat_sounds.size());
  // The setup is a local of this test, so the world must not keep its address afterwards.
  world_->setup = nullptr;
}

TEST_F(BattlePresentationDirections, GateMovieTellsWhoseGateFell) {
  RecordingMovies movies;
  SetBattleMovies(&movies);
  BattleState& s = world_->state();
  s.m_local_sides = 2;
  s.m_battle_mode = 1;
  D().RequestBattleDirection(kDirGateBroken, 1, 0, 0);
  D().RequestBattleDirection(kDirGateBroken, 0, 0, 0);
  // Both requests are queued first and play in order, so the flags 1 and 0 below match the order
  // of the requests.
  RunToIdle(100);
  ASSERT_EQ(2u, movies.calls.size());
  EXPECT_EQ(1, movies.calls[0].gate_flag);
  EXPECT_EQ(0, movies.calls[1].gate_flag);
  EXPECT_EQ(0, movies.calls[0].not_online);
  EXPECT_FALSE(scene_.camera.locked());
}

// The player's name in the advice (name mode) and in the army name, from
// the setup record's 20-byte field.
TEST(BattlePresentationDirectionsNames, AdviceAndArmyNamesAreBounded) {
  const std::string dono = "殿"_sj;
  const std::string dots = "…"_sj;
  const std::string kan = "漢"_sj;  // two bytes
  struct Case {
    const char* name;
    std::string field;
    std::string advice;
  };
  // The advice keeps at most 9 bytes. In the third case the ninth would be the first half of a
  // double-byte character, so the cut falls back to 8. The lone lead byte is dropped although the
  // name is within the limit, and no dots are added.
  const Case cases[] = {
      {"9 bytes: whole", "123456789", "123456789" + dono},
      {"10 bytes: 9 and the dots", "1234567890", "123456789" + dots + dono},
      {"a double-byte character at bytes 8-9 is not split", "12345678" + kan, "12345678" + dots + dono},
      {"20 bytes unterminated", std::string(20, 'a'), std::string(9, 'a') + dots + dono},
      {"a lone lead byte at the end", "1234567\x82", "1234567" + dono},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BtlSetup setup;
    // The neighbouring names are filled with letters, so the 20-byte name, which leaves no room
    // for a terminator, is not followed by a zero by chance.
    std::memset(setup.m_side_name, 'z', sizeof(setup.m_side_name));
    std::memset(setup.m_side_name[0], 0, kPlayerNameBytes);
    std::memcpy(setup.m_side_name[0], c.field.data(), c.field.size());
    EXPECT_EQ(c.advice, FormatAdviceName(GetSetupPlayerName(setup, 0)));
  }
  // The army name: 12 bytes whole, 13 cut to 10 and the dots.
  char out[40];
  FormatShortenedName("123456789012", out, sizeof(out), "%s軍"_sj);
  EXPECT_EQ("123456789012" + std::string("軍"_sj), out);
  // The 10 bytes kept and the two-byte dots make 12 again, so a shortened name is no longer than
  // the longest whole one.
  FormatShortenedName("1234567890123", out, sizeof(out), "%s軍"_sj);
  EXPECT_EQ("1234567890" + dots + "軍"_sj, out);
}

}  // namespace
}  // namespace battle::test
