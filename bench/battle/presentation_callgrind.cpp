// Instruction counts under callgrind: the battle's busy frame (bench/
// battle/battle_frame.h: the sample siege at step 400, 1920 x 1080), the
// scene's work and the drawing with the present, run 10 times with
// collection on, once with the portable kernels and once with the SSE2
// ones, each dumped under its name. Run through
// tools/bench/callgrind-battle.sh, which prints instructions per frame.
#include <cstdio>

#include "bench/battle/battle_frame.h"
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
