// The sample siege on map 46 presented headless at 1280 x 720 as the demo
// presents it (watched), at the portable kernels, cut after `max_steps`
// steps: the directions' frames and the input that reaches them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "battle/headless/runner.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/world.h"
#include "graphics/surface/sse2.h"
#include "tests/battle/presentation/support/battle_frames.h"
#include "tests/support/ui/golden_frame.h"

namespace battle::test {

class SiegeFrames {
 public:
  static constexpr int kW = BattleFrames::kW, kH = BattleFrames::kH;
  ::testing::AssertionResult Start(int32_t max_steps) {
    if (auto started = bed_.StartSiege("battle goldens"); !started) return started;
    bed_.script.max_steps = max_steps;
    // Built once the system is up, as the program builds its scene: its
    // window lives in the system's allocator.
    scene_.emplace(&second_, &third_, kW, kH);
    return ::testing::AssertionSuccess();
  }
  BattleScene& scene() { return *scene_; }
  orvex::test::UiHarness& harness() { return bed_.harness; }
  // No frame pump from here on, as a host that installs none.
  void WithoutFramePump() { bed_.harness.InstallFramePump(false); }
  // Plays the battle, `after_frame` after each frame.
  headless::RunResult Play(const std::function<void(BattleWorld&)>& after_frame) {
    headless::RunOptions run;
    run.presentation = &*scene_;
    run.watched = true;
    run.after_frame = after_frame;
    return headless::RunSingle(bed_.script, bed_.setup, run);
  }
  // The same; whether it opened.
  bool Run(const std::function<void(BattleWorld&)>& after_frame) { return Play(after_frame).opened; }
  // The frame's picture lies beside the source that pins it (`where`).
  orvex::test::GoldenFrame Shot(const std::string& name, const char* pin,
                                const orvex::test::PinSite& where = orvex::test::PinSite::current()) {
    const orvex::test::OwnDraws fog = {{&scene_->fog_sprite(), [this](COrvexSurface& ref) {
                                          scene_->fog().Draw(ref.m_pixels, static_cast<size_t>(ref.m_pitch),
                                                             ref.m_height);
                                        }}};
    return orvex::test::CheckGoldenFrame(name, bed_.harness.display(), kW, kH, pin, fog, where);
  }

 private:
  ScopedSse2Flag portable_{0};
  BattleFrames bed_;
  ReservedArena second_{kSecondArenaSize};
  ReservedArena third_{kThirdArenaSize};
  std::optional<BattleScene> scene_;
};

}  // namespace battle::test
