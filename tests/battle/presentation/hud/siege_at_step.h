// The HUD over the sample siege on map 46, presented watched at 1280 x 720
// over the sample tree (every part, font and picture of the HUD): a check
// run once the battle reaches a step, and the fog its golden frames need.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "battle/headless/runner.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/world.h"
#include "tests/battle/presentation/support/battle_frames.h"
#include "tests/support/ui/golden_frame.h"
#include "tools/battle_headless/install_session.h"

namespace battle::test {

// The sample siege presented watched at 1280 x 720 up to `step`, then
// `check` once with the scene and the world.
inline void AtStep(int32_t step, const std::function<void(BattleScene&, BattleWorld&, BattleFrames&)>& check) {
  BattleFrames bed;
  ASSERT_TRUE(bed.StartSiege("hud over the siege"));
  bed.script.max_steps = step;
  ReservedArena second(kSecondArenaSize), third(kThirdArenaSize);
  BattleScene scene(&second, &third, BattleFrames::kW, BattleFrames::kH);
  bool done = false;
  headless::RunOptions run;
  run.presentation = &scene;
  run.watched = true;
  run.after_frame = [&](BattleWorld& world) {
    if (done || world.state().m_step < step) return;
    done = true;
    check(scene, world, bed);
  };
  ASSERT_TRUE(headless::RunSingle(bed.script, bed.setup, run).opened);
  EXPECT_TRUE(done);
}

// The scene's fog as the expected frame composes it (it draws itself).
inline orvex::test::OwnDraws SceneFog(BattleScene& scene) {
  return {{&scene.fog_sprite(), [&scene](COrvexSurface& ref) {
             scene.fog().Draw(ref.m_pixels, static_cast<size_t>(ref.m_pitch), ref.m_height);
           }}};
}

}  // namespace battle::test
