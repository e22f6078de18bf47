// Instruction counts under callgrind: the battle's busy frame (bench/
// battle/battle_frame.h: the sample siege at step 400, 1920 x 1080), the
// scene's work and the drawing with the present, run 10 times with
// collection on, once with the portable kernels and once with the SSE2
// ones, each dumped under its name; then that frame with the whole HUD
// shown and its follow-up after the step; then the frame under the duel screen
// at its show of hands and under the war council at open; then the input
// frame (bench/battle/input_scene.h: the busy frame with the input's own
// work); then the
// opening's frame at 950 ms and
// the capture's at 1500 ms over that battle (the direction held at its
// moment), the same way. Run through
// tools/bench/callgrind-battle.sh, which prints instructions per frame.
#include <cstdio>
#include <string>
#include <tuple>

#include "bench/battle/battle_frame.h"
#include "bench/battle/input_scene.h"
#include "bench/battle/modal_screens.h"
#include "bench/callgrind_case.h"
#include "graphics/surface/sse2.h"

int main() {
  constexpr int kRuns = 10;
  const bool sse2 = DetectSse2();
  const std::string error = battle_bench::AtSiegeStep400([&](battle::BattleWorld& world, battle::BattleScene& scene) {
    battle_bench::BusyBattleFrame frame(world, scene);
    const auto one = [&frame] {
      frame.SceneWork();
      battle_bench::BusyBattleFrame::DrawAndPresent();
    };
    {
      ScopedSse2Flag portable(0);
      orvex::bench::MeasureCallgrindCase("battle-frame-portable", kRuns, one);
    }
    if (sse2) {
      ScopedSse2Flag vector(kSse2FlagSet);
      orvex::bench::MeasureCallgrindCase("battle-frame-sse2", kRuns, one);
    }
    // The same frame with the whole HUD shown and its follow-up after the
    // step.
    {
      battle_bench::ShownHud shown(world, scene);
      const auto hud = [&] {
        frame.SceneWork();
        scene.OnFramePoint(battle::BattleHooks::kAfterPauseCheck);
        battle_bench::BusyBattleFrame::DrawAndPresent();
      };
      {
        ScopedSse2Flag portable(0);
        orvex::bench::MeasureCallgrindCase("hud-frame-portable", kRuns, hud);
      }
      if (sse2) {
        ScopedSse2Flag vector(kSse2FlagSet);
        orvex::bench::MeasureCallgrindCase("hud-frame-sse2", kRuns, hud);
      }
    }
    // The duel screen at its show of hands and the council at open over
    // the same frame (the scene's work stands still under a modal screen).
    const auto modal = [&](const char* name) {
      {
        ScopedSse2Flag portable(0);
        orvex::bench::MeasureCallgrindCase((std::string(name) + "-frame-portable").c_str(), kRuns,
                                           battle_bench::BusyBattleFrame::DrawAndPresent);
      }
      if (sse2) {
        ScopedSse2Flag vector(kSse2FlagSet);
        orvex::bench::MeasureCallgrindCase((std::string(name) + "-frame-sse2").c_str(), kRuns,
                                           battle_bench::BusyBattleFrame::DrawAndPresent);
      }
    };
    for (const std::string& why : {battle_bench::WithDuelAtShowHands(scene, [&] { modal("duel"); }),
                                   battle_bench::WithCouncilOpen(world, scene, [&] { modal("council"); })})
      if (!why.empty()) std::fprintf(stderr, "presentation_callgrind: %s\n", why.c_str());
    // The input frame: the busy frame with a selected unit's route markers,
    // a drag under way, the hover and the pause marker's blink.
    {
      battle_bench::InputScene in(world, scene);
      size_t i = 0;
      const auto input_frame = [&] {
        in.InputWork(i++, 16);
        frame.SceneWork();
        battle_bench::BusyBattleFrame::DrawAndPresent();
      };
      {
        ScopedSse2Flag portable(0);
        orvex::bench::MeasureCallgrindCase("input-frame-portable", kRuns, input_frame);
      }
      if (sse2) {
        ScopedSse2Flag vector(kSse2FlagSet);
        orvex::bench::MeasureCallgrindCase("input-frame-sse2", kRuns, input_frame);
      }
    }
    for (const auto& [name, kind, at_ms] :
         {std::tuple<const char*, int32_t, uint32_t>{"opening", battle::kDirOpening, 950},
          {"capture", battle::kDirCapture, 1500}}) {
      if (!battle_bench::PlayDirectionTo(world, scene, kind, at_ms)) {
        std::fprintf(stderr, "presentation_callgrind: the %s did not play\n", name);
        continue;
      }
      const auto cut_in = [&] {
        frame.SceneWork();
        world.directions().Tick(0);
        battle_bench::BusyBattleFrame::DrawAndPresent();
      };
      {
        ScopedSse2Flag portable(0);
        orvex::bench::MeasureCallgrindCase((std::string(name) + "-frame-portable").c_str(), kRuns, cut_in);
      }
      if (sse2) {
        ScopedSse2Flag vector(kSse2FlagSet);
        orvex::bench::MeasureCallgrindCase((std::string(name) + "-frame-sse2").c_str(), kRuns, cut_in);
      }
    }
    std::printf("%d runs per case, %zu units, %d projectiles, %d circles, zoom %d\n", kRuns,
                battle_bench::UnitsInUse(world).size(), scene.missiles().ActiveCount(0), scene.fog().circle_count(),
                scene.map_view().zoom());
  });
  if (!error.empty()) {
    std::fprintf(stderr, "presentation_callgrind: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
