// The battle sounds: the pool on the 52 positional channels, throttling,
// the nearby-loop limit, StopAll, and the battle music's track and section.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "battle/presentation/scene/field_object_sounds.h"
#include "battle/presentation/sounds/battle_sounds.h"
#include "battle/state.h"
#include "tests/battle/presentation/recording_sound_output.h"

namespace battle {
namespace {

class BattlePresentationSounds : public ::testing::Test {
 protected:
  static bool Silent(void* c) { return static_cast<BattlePresentationSounds*>(c)->silent_; }
  static uint32_t Now(void* c) { return static_cast<BattlePresentationSounds*>(c)->now_; }
  RecordingOutput out_;
  bool silent_ = false;
  uint32_t now_ = 1000;
  CBtlSoundManager sounds_{&out_, &Silent, &Now, this};
};

// Sound 128 is throttled to one start in a 200 ms slot of the clock: two
// plays in one slot start one, two across a boundary start both; other ids
// are never throttled; nothing starts while the battle runs silent.
TEST_F(BattlePresentationSounds, ThrottlingAndSilence) {
  EXPECT_NE(sounds_.PlaySe(128), nullptr);
  now_ = 1199;
  EXPECT_EQ(sounds_.PlaySe(128), nullptr);
  now_ = 1200;
  EXPECT_NE(sounds_.PlaySe(128), nullptr);
  EXPECT_NE(sounds_.PlaySeAt(131, {0, 0}, false), nullptr);
  EXPECT_NE(sounds_.PlaySeAt(131, {0, 0}, false), nullptr);
  silent_ = true;
  now_ = 5000;
  EXPECT_EQ(sounds_.PlaySe(120), nullptr);
  EXPECT_EQ(sounds_.PlaySeAt(120, {0, 0}, true), nullptr);
  EXPECT_EQ(out_.started, (std::vector<std::string>{"14:128@0,0", "15:128@0,0", "16:131@0,0", "17:131@0,0"}));
  EXPECT_EQ(-1, ThrottleSlotOf(131));
  EXPECT_EQ(40, ThrottleSlotOf(167));
}

// A third loop of one id closer than 256000 to two sounds of that id on
// the channels is refused; a non-loop is not, nor a loop near only one of
// them. Positions go out as (x >> 10, 0, y >> 10).
TEST_F(BattlePresentationSounds, ThirdNearbyLoopRefused) {
  ASSERT_NE(sounds_.PlaySeAt(131, {102400, 51200}, true), nullptr);
  ASSERT_NE(sounds_.PlaySeAt(131, {204800, 51200}, true), nullptr);
  EXPECT_EQ(sounds_.PlaySeAt(131, {150000, 60000}, true), nullptr);
  EXPECT_NE(sounds_.PlaySeAt(131, {150000, 60000}, false), nullptr);
  // 255999 from the second loop, farther from the others.
  EXPECT_NE(sounds_.PlaySeAt(131, {204800 + 255999, 51200}, true), nullptr);
  // Now near the second loop and the one just started.
  EXPECT_EQ(sounds_.PlaySeAt(131, {204800 + 128000, 51200}, true), nullptr);
  EXPECT_EQ(out_.started.front(), "14:131@100,50");
  EXPECT_EQ(out_.started.size(), 4u);
}

// With all 52 channels busy later sounds wait and start, in order, as
// channels fall silent; a finished non-loop is released and a finished loop
// starts again on its channel.
TEST_F(BattlePresentationSounds, PendingSoundsTakeFreedChannels) {
  CBtlSEObject* loop = sounds_.PlaySeAt(131, {0, 0}, true);
  for (int i = 1; i < CBtlSoundManager::kSlots; ++i) ASSERT_NE(sounds_.PlaySeAt(131, {i << 20, 0}, false), nullptr);
  CBtlSEObject* waiting = sounds_.PlaySeAt(152, {0, 0}, false);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->flags & (CBtlSEObject::kPending | CBtlSEObject::kPlaying), CBtlSEObject::kPending);
  sounds_.UpdateAll(16);  // every channel seen playing
  EXPECT_EQ(waiting->channel, -1);
  out_.playing.erase(14);  // the loop's pass ends
  out_.playing.erase(20);  // a blow ends
  out_.started.clear();
  sounds_.UpdateAll(16);
  EXPECT_EQ(out_.started, (std::vector<std::string>{"14:131@0,0", "20:152@0,0"}));
  EXPECT_EQ(loop->channel, 14);
  EXPECT_EQ(waiting->channel, 20);
  EXPECT_EQ(sounds_.slot(6), waiting);
}

// StopAll lets a playing loop end its pass (its loop flag goes) and fades
// everything else out over 1000 ms, pending sounds included.
TEST_F(BattlePresentationSounds, StopAllLetsLoopsFinish) {
  CBtlSEObject* loop = sounds_.PlaySeAt(131, {0, 0}, true);
  CBtlSEObject* blow = sounds_.PlaySeAt(152, {0, 0}, false);
  sounds_.StopAll();
  EXPECT_EQ(loop->flags & CBtlSEObject::kLoop, 0);
  EXPECT_NE(loop->flags & CBtlSEObject::kPlaying, 0);
  EXPECT_EQ(blow->id, -1);
  EXPECT_EQ(out_.stopped, (std::vector<std::string>{"15/1000"}));
  out_.playing.erase(14);
  sounds_.UpdateAll(16);  // never seen playing: it waits
  out_.playing.insert(14);
  sounds_.UpdateAll(16);  // seen
  out_.playing.erase(14);
  sounds_.UpdateAll(16);  // ended: released
  EXPECT_EQ(loop->id, -1);
  EXPECT_EQ(sounds_.slot(0), nullptr);
}

// The battle music's track and default section.
TEST(BattlePresentationMusic, TrackAndDefaultSection) {
  struct Case {
    int32_t map;
    uint8_t local_sides;
    int32_t section;
    int32_t city_music;
    int track;
    int32_t default_section;
  };
  const Case kCases[] = {
      {46, 1, -1, -1, 17, 3}, {46, 2, -1, -1, 20, 6}, {45, 1, 9, -1, 38, 1},  {47, 2, 7, -1, 39, 6},
      {47, 1, -1, 4, 19, 5},  {12, 1, -1, 3, 17, 3},  {12, 1, -1, -1, 14, 2},
  };
  for (const Case& c : kCases) {
    BattleState s;
    s.m_map_no = c.map;
    s.m_local_sides = c.local_sides;
    s.m_bgm_section = c.section;
    EXPECT_EQ(ChooseBattleBgm(s, c.city_music), c.track) << c.map << " " << int{c.local_sides};
    EXPECT_EQ(ChooseDefaultBgmSection(s, c.city_music, 2), c.default_section) << c.map;
  }
}

// A headquarters' loops asked for every frame: the siege loop starts once
// and runs on; the battle noise passes to 137 and 138 after each 3,000 ms
// (the one before ends with its sound); far off the screen, or not asked
// for in a frame, the siege loop of a side played elsewhere is released and
// the noise left to end.
TEST_F(BattlePresentationSounds, FieldObjectLoops) {
  FieldObjectSounds loops;
  loops.Open(&sounds_);
  const auto* hq = reinterpret_cast<const IBtlFocusableObj*>(&loops);  // an owner key only
  const FieldPos at{102400, 51200};
  for (int frame = 0; frame < 3; ++frame) {
    loops.AskLoop(hq, kSiegeLoopSound, at, true, false);
    loops.AskLoop(hq, kBattleNoiseSound, at, true, false);
    loops.EndFrame();
    sounds_.UpdateAll(100);
  }
  EXPECT_EQ(out_.started, (std::vector<std::string>{"14:131@100,50", "15:136@100,50"}));
  std::vector<int32_t> noise;
  for (int frame = 0; frame < 70; ++frame) {
    loops.AskLoop(hq, kSiegeLoopSound, at, true, false);
    loops.AskLoop(hq, kBattleNoiseSound, at, true, false);
    loops.EndFrame();
    sounds_.UpdateAll(100);
    for (const auto& l : loops.loops())
      if (l.kind == kBattleNoiseSound && (noise.empty() || noise.back() != l.id)) noise.push_back(l.id);
  }
  EXPECT_EQ(noise, (std::vector<int32_t>{136, 137, 138}));
  EXPECT_EQ(out_.started.size(), 4u);  // 131 once; 136, 137, 138
  ASSERT_EQ(loops.loops().size(), 2u);
  const CBtlSEObject* siege = loops.loops()[0].object;
  const CBtlSEObject* last_noise = loops.loops()[1].object;
  ASSERT_NE(siege, nullptr);
  ASSERT_NE(last_noise, nullptr);
  // Off the screen: the siege loop released, the noise's loop flag cleared.
  loops.AskLoop(hq, kSiegeLoopSound, at, false, false);
  loops.AskLoop(hq, kBattleNoiseSound, at, false, false);
  EXPECT_FALSE(siege->busy());
  EXPECT_TRUE(last_noise->busy());
  EXPECT_EQ(last_noise->flags & CBtlSEObject::kLoop, 0);
  // Not asked for in a frame: the same.
  loops.AskLoop(hq, kSiegeLoopSound, at, true, false);
  const CBtlSEObject* again = loops.loops()[0].object;
  ASSERT_NE(again, nullptr);
  loops.EndFrame();
  loops.EndFrame();
  EXPECT_FALSE(again->busy());
  // Played on this machine the siege loop is left to end.
  loops.AskLoop(hq, kSiegeLoopSound, at, true, true);
  const CBtlSEObject* local = loops.loops()[0].object;
  ASSERT_NE(local, nullptr);
  loops.StopLoops(hq, true);
  EXPECT_TRUE(local->busy());
  EXPECT_EQ(local->flags & CBtlSEObject::kLoop, 0);
  EXPECT_TRUE(loops.loops().empty());
}

}  // namespace
}  // namespace battle
