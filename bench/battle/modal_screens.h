// The duel screen at its show of hands and the war council at open, each
// over a shown battle, as the presentation bench and the callgrind counts
// draw them: `shown` runs while the screen is up, then it closes.
#pragma once

#include <functional>
#include <string>

#include "battle/headless/duel_sample.h"
#include "battle/presentation/council/council_scene.h"
#include "battle/presentation/duel/duel_screen.h"
#include "battle/presentation/hud/minimap_renderer.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/setup.h"
#include "battle/units/setup_officer.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"

namespace battle_bench {

// An online duel at its first show of hands (five cards a side, a special
// each) with 5 s gone of the bout's time. Empty, or why it did not open.
inline std::string WithDuelAtShowHands(battle::BattleScene& scene, const std::function<void()>& shown) {
  if (GetAdjustParamValue(236) == 0 || GetAdjustParamValue(247) == 0)
    return "the sample's game data holds no duel tuning values (an old sample tree?)";
  const battle::DuelState s = battle::headless::DuelStateAtShowHands();
  battle::DuelScreenSetup setup;
  setup.allocator = scene.third_allocator();
  setup.screen = scene.view_size();
  setup.hud = &scene.hud();
  battle::CBtlSingleCombatUI ui(setup);
  battle::BtlSetupOfficer a, b;
  a.m_officer_id = 0;
  b.m_officer_id = 1;
  ui.Open(s, &a, &b, 70, 65);
  if (!ui.shown()) return "the duel screen does not open";
  ui.ShowHands(s);
  ui.TickTimer(5000);
  shown();
  ui.Close();
  return {};
}

// The practice council opened as its modal loop opens it (both armies'
// cards, the mini-map, the plan), over a copy of the battle's setup.
inline std::string WithCouncilOpen(battle::BattleWorld& world, battle::BattleScene& scene,
                                   const std::function<void()>& shown) {
  if (world.setup == nullptr) return "the battle has no setup record";
  battle::BtlSetup setup = *world.setup;
  battle::SceneMiniMapSurroundings around(&scene);
  battle::CouncilRun run;
  run.allocator = scene.third_allocator();
  run.world = &world;
  run.setup = &setup;
  run.minimap = &around;
  run.screen = scene.view_size();
  battle::CCouncilSceneManager council(run);
  council.Open();
  if (!council.m_built) return "the council does not open";
  shown();
  council.Close();
  return {};
}

}  // namespace battle_bench
