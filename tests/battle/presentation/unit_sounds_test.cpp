// A unit's looping sound: the march while it moves, the fight variants
// changed only after 3,000 ms, the stop after a second off screen, and
// silence.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "battle/presentation/figures/unit_loop_sound.h"
#include "tests/battle/presentation/recording_sound_output.h"

namespace battle {
namespace {

class BattlePresentationUnitSounds : public ::testing::Test {
 protected:
  static bool Silent(void*) { return false; }
  static uint32_t Now(void* c) { return static_cast<BattlePresentationUnitSounds*>(c)->now_; }
  // The id a start line names ("14:133@0,0" -> 133).
  static int32_t IdOf(const std::string& line) {
    return std::stoi(line.substr(line.find(':') + 1, line.find('@') - line.find(':') - 1));
  }
  RecordingOutput out_;
  uint32_t now_ = 5000;
  CBtlSoundManager sounds_{&out_, &Silent, &Now, this};
  UnitLoopSound sound_;
  LoopSoundFrame frame_;
};

// A fighting unit with a target starts one of 133..135 and keeps it while
// it has played 3,000 ms; after that the next variant starts afresh. A type
// 2 unit shooting fights with 136..138. Without a target the finished
// variant is not followed.
TEST_F(BattlePresentationUnitSounds, FightVariantsChangeAfterThreeSeconds) {
  frame_.has_target = true;
  frame_.frame_ms = 16;
  sound_.Update(&sounds_, frame_);
  ASSERT_EQ(out_.started.size(), 1u);
  const int32_t first = IdOf(out_.started[0]);
  EXPECT_GE(first, 133);
  EXPECT_LE(first, 135);
  EXPECT_EQ(sound_.Playing(), first);
  for (int i = 0; i < 3; ++i) {
    sounds_.UpdateAll(1000);
    sound_.Update(&sounds_, frame_);
  }
  EXPECT_EQ(out_.started.size(), 1u) << "changed at 3,000 ms";
  sounds_.UpdateAll(16);
  sound_.Update(&sounds_, frame_);
  ASSERT_EQ(out_.started.size(), 2u);
  EXPECT_EQ(IdOf(out_.started[1]), 133 + (first - 133 + 1) % 3);
  EXPECT_EQ(out_.stopped, (std::vector<std::string>{"14/1000"}));

  frame_.unit_type = 2;
  frame_.ranged_mode = true;
  sounds_.UpdateAll(3001);
  sound_.Update(&sounds_, frame_);
  ASSERT_EQ(out_.started.size(), 3u);
  EXPECT_EQ(IdOf(out_.started[2]), 136 + ((IdOf(out_.started[1]) - 136 + 1) % 3 + 3) % 3);

  frame_.has_target = false;
  sound_.Update(&sounds_, frame_);
  EXPECT_EQ(out_.started.size(), 3u) << "a variant under 3,000 ms goes on";
  sounds_.UpdateAll(3001);
  sound_.Update(&sounds_, frame_);
  EXPECT_EQ(out_.started.size(), 3u);
  EXPECT_EQ(sound_.Playing(), -1);
}

// A moving unit marches (154 for type 1, 150 otherwise) in place of its
// fight; when it stops, the march stops and nothing starts in that frame.
// A side not shown plays nothing.
TEST_F(BattlePresentationUnitSounds, MarchWhileMoving) {
  frame_.has_target = true;
  sound_.Update(&sounds_, frame_);
  frame_.moved = true;
  frame_.unit_type = 1;
  sound_.Update(&sounds_, frame_);
  EXPECT_EQ(sound_.Playing(), 154);
  frame_.unit_type = 0;
  sound_.Update(&sounds_, frame_);
  EXPECT_EQ(sound_.Playing(), 150);
  frame_.moved = false;
  sound_.Update(&sounds_, frame_);
  EXPECT_EQ(sound_.Playing(), -1);
  ASSERT_EQ(out_.started.size(), 3u);
  frame_.side_shown = false;
  sound_.Update(&sounds_, frame_);
  frame_.moved = true;
  sound_.Update(&sounds_, frame_);
  EXPECT_EQ(out_.started.size(), 3u);
  EXPECT_EQ(sound_.Playing(), -1);
}

// The leader off screen for more than 1,000 ms stops the sound (a second
// exactly does not); back on screen the count starts again. A silent
// battle stops it at once.
TEST_F(BattlePresentationUnitSounds, OffScreenForASecondStops) {
  frame_.has_target = true;
  frame_.on_screen = false;
  frame_.frame_ms = 500;
  sound_.Update(&sounds_, frame_);
  const int32_t id = sound_.Playing();
  ASSERT_NE(id, -1);
  sound_.Update(&sounds_, frame_);
  EXPECT_EQ(sound_.offscreen_ms, 1000);
  EXPECT_EQ(sound_.Playing(), id);
  sound_.Update(&sounds_, frame_);
  EXPECT_EQ(sound_.Playing(), -1);
  EXPECT_EQ(out_.stopped.size(), 1u);

  frame_.on_screen = true;
  now_ += 1000;  // past the throttle's slot of the first start
  sound_.Update(&sounds_, frame_);
  EXPECT_EQ(sound_.offscreen_ms, 0);
  ASSERT_NE(sound_.Playing(), -1);
  frame_.silent = true;
  sound_.Update(&sounds_, frame_);
  EXPECT_EQ(sound_.Playing(), -1);
  EXPECT_EQ(out_.stopped.size(), 2u);
}

}  // namespace
}  // namespace battle
