// The start of the battle scene's tests over sample map 46: the map's
// pictures, the units' images and the numeral font in the archives, the
// units' part cache and a bare sprite screen, and the reserved arenas a
// scene takes; a practice battle of six a side opened through a scene.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "battle/headless/runner.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/run.h"
#include "platform/window_state.h"
#include "tests/battle/presentation/bare_screen.h"
#include "tests/battle/presentation/picture_resources.h"
#include "tests/battle/support/sample_battle.h"
#include "tools/mkdata/gen/sprite_art.h"
#include "ui/sprites/digit_sprites.h"

namespace battle::test {

// The game window active while this lives (the battle input reads it).
class ScopedAppActive {
 public:
  ScopedAppActive() : saved_(g_app_active) { g_app_active = 1; }
  ~ScopedAppActive() { g_app_active = saved_; }
  ScopedAppActive(const ScopedAppActive&) = delete;
  ScopedAppActive& operator=(const ScopedAppActive&) = delete;

 private:
  int saved_;
};

class ShownBattleTest : public SampleMap46Test {
 protected:
  void AddResources(std::map<uint32_t, std::string>* resources) override {
    for (const auto& [id, bytes] : PictureResources(46)) (*resources)[id] = bytes;
    for (const auto& [id, bytes] : UnitImageResources()) (*resources)[id] = bytes;
    (*resources)[kNumeralFontResource] = mkdata::NumeralFontResource().value_or("");
  }
  void SetUp() override {
    SampleMap46Test::SetUp();
    ASSERT_TRUE(unit_parts_.Start());
    screen_ = std::make_unique<BareSpriteScreen>();
  }
  void TearDown() override {
    screen_.reset();
    unit_parts_.Stop();
    SampleMap46Test::TearDown();
  }
  // A practice battle of six a side on `map`, the player on side 0, shown
  // by `scene` (none: headless): BeginBattle's answer.
  int Begin(BattleScene* scene, OwnedWorld* owned, headless::StepClock* clock, int32_t map = 46) {
    BattleWorld* world = owned->world.get();
    world->SetClock(clock);
    world->links().presentation = scene;
    record_ = PairRecord();
    record_.m_battle_mode = 5;
    record_.m_map_no = map;
    return BeginBattle(*world, &record_, 0, 0);
  }
  // The same, expected to open.
  BattleWorld* Open(BattleScene* scene, OwnedWorld* owned, headless::StepClock* clock) {
    EXPECT_EQ(1, Begin(scene, owned, clock)) << ::testing::PrintToString(TakeLog());
    return owned->world.get();
  }

  UnitPartsRuntime unit_parts_;
  std::unique_ptr<BareSpriteScreen> screen_;
  BtlSetup record_;
  ReservedArena second_{kSecondArenaSize};
  ReservedArena third_{kThirdArenaSize};
};

}  // namespace battle::test
