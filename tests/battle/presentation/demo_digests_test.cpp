// The sample battles played with the scene in the world's presentation
// slot (the pictures loaded, the camera and sounds running every frame)
// end on the same `sim` digest, step and winner as played headless: as
// their golden traces pin them (tests/battle/goldens/, which
// BattleGoldens.* play headless and compare).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "battle/headless/runner.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/world.h"
#include "platform/input/key_state.h"
#include "platform/win_constants.h"
#include "tests/battle/presentation/bare_screen.h"
#include "tests/battle/presentation/picture_resources.h"
#include "tests/battle/support/sample_battle.h"
#include "tests/support/read_file.h"
#include "tests/support/tree_paths.h"
#include "tools/battle/setups.h"

namespace battle::test {
namespace {

class BattlePresentationDemoDigests : public SampleBattlesTest {
 protected:
  void SetUp() override {
    SampleBattlesTest::SetUp();
    std::map<uint32_t, std::string> resources = SampleMaps();
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    for (auto& [id, bytes] : SampleAiResources()) resources[id] = bytes;
    for (int32_t map : {45, 46, 47})
      for (const auto& [id, bytes] : PictureResources(map)) resources[id] = bytes;
    for (const auto& [id, bytes] : UnitImageResources()) resources[id] = bytes;
    OpenArchives(resources);
    ASSERT_TRUE(unit_parts_.Start());
    // The battle's sprites join a screen, as in the program.
    screen_ = std::make_unique<BareSpriteScreen>();
  }
  void TearDown() override {
    screen_.reset();
    unit_parts_.Stop();
    SampleBattlesTest::TearDown();
  }
  UnitPartsRuntime unit_parts_;
  std::unique_ptr<BareSpriteScreen> screen_;
  // The sample battle NAME's script and setup, and the end of the battle
  // played headless as its golden trace pins it.
  void LoadSampleBattle(const char* name, headless::Script* script, BtlSetup* setup, TraceEnd* plain) {
    std::string error, text;
    for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles()) {
      if (b.name != name) continue;
      *setup = b.setup;
      text = b.script;
    }
    ASSERT_FALSE(text.empty()) << "no sample battle " << name;
    ASSERT_TRUE(headless::ParseScript(text, script, &error)) << error;
    const std::string golden =
        orvex::test::ReadWholeFile(std::string(ORVEX_SOURCE_DIR) + "/tests/battle/goldens/" + name + ".trace");
    ASSERT_TRUE(ReadTraceEnd(golden, plain, &error)) << name << ".trace: " << error;
  }
  // The checks read only the end (its digest, step, winner and reason):
  // no state digest at every turn.
  static headless::RunOptions EndOnly() {
    headless::RunOptions options;
    options.turn_digests = false;
    return options;
  }
};

TEST_F(BattlePresentationDemoDigests, SampleScriptsEndAsHeadless) {
  for (const char* name : {"siege46", "plans47", "practice45"}) {
    SCOPED_TRACE(name);
    headless::Script script;
    BtlSetup setup;
    TraceEnd plain;
    ASSERT_NO_FATAL_FAILURE(LoadSampleBattle(name, &script, &setup, &plain));

    ReservedArena second(kSecondArenaSize), third(kThirdArenaSize);
    BattleScene scene(&second, &third, 1280, 720);
    headless::RunOptions options = EndOnly();
    options.presentation = &scene;
    int frames = 0;
    bool pictures = true;
    options.after_frame = [&](BattleWorld&) {
      ++frames;
      pictures = pictures && scene.map_pictures().loaded();
    };
    const headless::RunResult shown = headless::RunSingle(script, setup, options);
    ASSERT_TRUE(shown.opened);
    EXPECT_TRUE(pictures);
    EXPECT_GT(frames, 0);
    EXPECT_FALSE(scene.is_open());
    EXPECT_EQ(shown.last_digest, plain.digest);
    EXPECT_EQ(shown.end_step, plain.step);
    EXPECT_EQ(shown.winner[0], plain.winner[0]);
    EXPECT_EQ(shown.end_reason, plain.reason);
  }
}

// The demo's window: the battle watched (not silent), its opening shown,
// then Left held from the 30th frame after the opening on, as the
// platform's key state holds a key the window heard go down. The opening
// holds the battle for its length, the camera scrolls left, and the battle
// still ends on the headless digest.
TEST_F(BattlePresentationDemoDigests, WatchedBattleScrollsWithTheHeldKey) {
  headless::Script script;
  BtlSetup setup;
  TraceEnd plain;
  ASSERT_NO_FATAL_FAILURE(LoadSampleBattle("siege46", &script, &setup, &plain));

  ReservedArena second(kSecondArenaSize), third(kThirdArenaSize);
  BattleScene scene(&second, &third, 1280, 720);
  headless::RunOptions options = EndOnly();
  options.presentation = &scene;
  options.watched = true;
  int frames = 0;
  int held = 0;
  int32_t before = 0, after = 0;
  options.after_frame = [&](BattleWorld& w) {
    if (w.directions().busy()) {
      ++held;
      return;
    }
    if (held == 0) return;
    ++frames;
    if (frames == 30) {
      before = scene.camera().centre().x;
      platform::SetKeyForTesting(platform::VK_LEFT, true);
    } else if (frames == 40) {
      after = scene.camera().centre().x;
      platform::SetKeyForTesting(platform::VK_LEFT, false);
    }
  };
  const headless::RunResult shown = headless::RunSingle(script, setup, options);
  platform::KeyState::Reset();
  ASSERT_TRUE(shown.opened);
  EXPECT_GT(held, 50) << "the opening held the battle";
  ASSERT_GE(frames, 40);
  EXPECT_LT(after, before) << "the camera stayed at x " << before << " while Left was held";
  EXPECT_EQ(shown.last_digest, plain.digest);
  EXPECT_EQ(shown.end_step, plain.step);
  EXPECT_EQ(shown.winner[0], plain.winner[0]);
}

}  // namespace
}  // namespace battle::test
