// The battle camera over the game's real sound manager (rendered by hand,
// no device): the listener it places hears the battle's positional sounds
// from where the view looks, a sound on the view's left louder on the left,
// one on its right louder on the right, and one beyond the maximum distance
// not at all, wherever the camera goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "battle/presentation/scene/battle_scene.h"
#include "foundation/hvgl/memory_pools.h"
#include "platform/audio/sink.h"
#include "sound/game/sound_calls.h"
#include "sound/game/sound_manager.h"
#include "tests/battle/presentation/support/shown_battle.h"
#include "tests/data/resources/resource_test_support.h"
#include "tests/sound/game/sound_test_support.h"
#include "tests/support/audio/audio_analysis.h"
#include "tools/mkdata/writers/sound/tone_code.h"

namespace battle::test {
namespace {

namespace audio = orvex::test::audio;
using headless::StepClock;

class BattlePresentationCameraSound : public ShownBattleTest {
 protected:
  void SetUp() override {
    ShownBattleTest::SetUp();
    orvex::test::WriteSoundTree(tree_, {}, {}, orvex::test::kInstallFolder);
    platform::audio::SetSinkForTesting(&sink_);
    ASSERT_NE(InitSoundManagerOnWindow(static_cast<platform::WindowHandle>(1)), nullptr);
  }
  void TearDown() override {
    ShutdownSoundManager();
    platform::audio::SetSinkForTesting(nullptr);
    ShownBattleTest::TearDown();
  }

  // `n` frames of 10 ms: the sound step, then the output rendered.
  void Render(int n) {
    for (int i = 0; i < n; ++i) {
      UpdateSound();
      int16_t chunk[480 * 2];
      sink_.Render(480, chunk);
      for (int16_t s : chunk) out_.push_back(static_cast<float>(s) / 32768.0f);
    }
  }

  orvex::test::ScopedPool pool10_{g_memory_pool10, 16u << 20};
  platform::audio::ManualSink sink_;
  std::vector<float> out_;
};

// Where a sound is placed against the camera: half a screen to the left or
// right of the view's centre in the picture, or straight along the field's
// x axis from the field point under the centre, on the ground. The listener
// hangs 5000 above that point and hears up to 8000 away: 6000 along the
// ground is 7810 away, 7000 is 8602.
enum class Place { kLeft, kRight, kWithin, kBeyond };

TEST_F(BattlePresentationCameraSound, SoundsAreHeardFromWhereTheCameraLooks) {
  // Whatever an earlier user left in the manager (here a distance factor
  // that halves every sound's reach), the battle sets its own distances.
  CSoundManager* sound = GetSoundManager();
  ASSERT_TRUE(sound->SetListenerDistanceFactor(2.0f));
  BattleScene scene(&second_, &third_, 1280, 720);
  OwnedWorld owned;
  StepClock clock;
  BattleWorld* world = Open(&scene, &owned, &clock);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.is_open());
  EXPECT_EQ(sound->min_distance(), 4000.0f);
  EXPECT_EQ(sound->max_distance(), 8000.0f);
  EXPECT_EQ(sound->distance_scale(), 0.01f);
  const int32_t zoom = scene.camera().zoom();
  const int32_t w = world->map().GetImageWidth(zoom), h = world->map().GetImageHeight(zoom);
  // The battle opens with the camera on the player's headquarters; then it
  // jumps to the far side of the picture.
  const MeshPoint opening = scene.camera().centre();
  const MeshPoint far_side = {opening.x < w / 2 ? w - 700 : 700, opening.y < h / 2 ? h - 400 : 400};

  struct Case {
    bool jump;  // to the far side first
    Place place;
    int id;  // each case its own tone; none of them throttled by the battle
  } cases[] = {
      {false, Place::kLeft, 131},   {false, Place::kRight, 151}, {false, Place::kWithin, 152},
      {false, Place::kBeyond, 153}, {true, Place::kLeft, 154},   {true, Place::kRight, 155},
      {true, Place::kBeyond, 156},
  };
  for (const Case& c : cases) {
    if (c.jump) scene.camera().CentreOn(far_side);
    const MeshPoint centre = scene.camera().centre();
    MeshPoint at{};
    if (c.place == Place::kLeft || c.place == Place::kRight) {
      world->map().ImageToField({centre.x + (c.place == Place::kLeft ? -640 : 640), centre.y}, zoom, &at);
    } else {
      world->map().ImageToField(centre, zoom, &at);
      at.x += c.place == Place::kWithin ? 6000 : 7000;
    }
    StopAllSounds(0);
    Render(10);
    scene.PlayPositionalSound(nullptr, c.id, FieldPos{at.x << 10, at.y << 10}, false);
    bool started = false;
    for (int channel = 14; channel < 66; ++channel) started |= sound->channel_id(channel) == c.id;
    ASSERT_TRUE(started) << c.id << " was not played";
    Render(5);
    const size_t from = out_.size();
    Render(20);
    const std::span<const float> window = std::span<const float>(out_).subspan(from);
    const double left = audio::ToneDb(audio::Channel(window, 2, 0), 48000, mkdata::BankToneHz(c.id));
    const double right = audio::ToneDb(audio::Channel(window, 2, 1), 48000, mkdata::BankToneHz(c.id));
    const std::string where = "sound " + std::to_string(c.id) + " at field (" + std::to_string(at.x) + ", " +
                              std::to_string(at.y) + "), camera at (" + std::to_string(centre.x) + ", " +
                              std::to_string(centre.y) + "): left " + std::to_string(left) + " dB, right " +
                              std::to_string(right) + " dB";
    switch (c.place) {
      case Place::kLeft:
        EXPECT_GT(left, -30.0) << where;
        EXPECT_GT(left - right, 2.0) << where;
        break;
      case Place::kRight:
        EXPECT_GT(right, -30.0) << where;
        EXPECT_GT(right - left, 2.0) << where;
        break;
      case Place::kWithin:
        EXPECT_GT(std::max(left, right), -30.0) << where;
        break;
      case Place::kBeyond:
        EXPECT_LT(std::max(left, right), -90.0) << where;
        break;
    }
  }
}

}  // namespace
}  // namespace battle::test
