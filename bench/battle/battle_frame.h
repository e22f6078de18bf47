// The battle's busy frame as the benchmarks and the instruction counts
// take it: the sample siege on map 46 played watched with a battle scene at
// 1920 x 1080 over the drawing runtime and the build tree's sample tree,
// to step 400, then held there: 40 projectiles in flight, 8 damage numbers
// showing, and the battle's and the frame's clocks stopped, so that every
// frame drawn is as busy as the first.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "battle/headless/runner.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/presentation/figures/overhead_panel.h"
#include "battle/presentation/hud/hud_coordination.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/presentation/steps/direction_base.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "battle/state.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/sprites/sprite.h"
#include "graphics/testing/bringup.h"
#include "tools/battle_headless/install_session.h"

namespace battle_bench {

inline constexpr int kFrameW = 1920;
inline constexpr int kFrameH = 1080;

// Runs `run` with the drawing runtime (headless presenter) and the game
// data up; the error, or empty.
inline std::string WithSampleRuntime(const std::function<void(battle_tools::InstallSession&)>& run) {
  graphics_bringup::Runtime runtime;
  graphics_bringup::Options options;
  options.install_dir = battle_tools::DefaultInstall();
  options.width = kFrameW;
  options.height = kFrameH;
  std::string error;
  setenv("ORVEX_PRESENTER", "headless", 1);
  if (options.install_dir.empty() || !runtime.Start(options, &error))
    return "no drawing runtime over the sample tree: " + error;
  battle_tools::InstallSession session("battle bench");
  if (!session.Start(options.install_dir, /*over_runtime=*/true)) return "no install session";
  run(session);
  return {};
}

// The siege played to step 400; `at_400` runs there with its world current
// (the run ends after). The error, or empty.
inline std::string AtSiegeStep400(const std::function<void(battle::BattleWorld&, battle::BattleScene&)>& at_400) {
  std::string error;
  const std::string runtime = WithSampleRuntime([&](battle_tools::InstallSession& session) {
    battle::headless::Script script;
    battle::BtlSetup setup;
    if (!battle_tools::LoadScript(session.SampleBattleFolder() + "/siege46.bscript", session, &script, &setup)) {
      error = "no siege46 script";
      return;
    }
    script.max_steps = 400;
    battle::ReservedArena second(battle::kSecondArenaSize), third(battle::kThirdArenaSize);
    battle::BattleScene scene(&second, &third, kFrameW, kFrameH);
    battle::headless::RunOptions run;
    run.presentation = &scene;
    run.watched = true;
    bool done = false;
    run.after_frame = [&](battle::BattleWorld& world) {
      if (done || world.state().m_step < 400) return;
      done = true;
      at_400(world, scene);
    };
    if (!battle::headless::RunSingle(script, setup, run).opened || !done) error = "the siege did not reach step 400";
  });
  return runtime.empty() ? error : runtime;
}

// The units in use.
inline std::vector<const battle::CUnitFormation*> UnitsInUse(battle::BattleWorld& world) {
  std::vector<const battle::CUnitFormation*> units;
  for (int slot = 0; slot < 32; ++slot)
    if (const battle::CUnitFormation* u = world.units().GetUnit(slot); u != nullptr && u->in_use()) units.push_back(u);
  return units;
}

// The frame held busy while it lives (the clocks put back after).
class BusyBattleFrame {
 public:
  BusyBattleFrame(battle::BattleWorld& world, battle::BattleScene& scene) : world_(world), scene_(scene) {
    battle::BattleState& s = world.state();
    const std::vector<const battle::CUnitFormation*> units = UnitsInUse(world);
    for (size_t i = 0; scene.missiles().ActiveCount(0) < 40 && i < 400 && !units.empty(); ++i) {
      const battle::CUnitFormation* a = units[i % units.size()];
      const battle::CUnitFormation* b = units[(i * 7 + 3) % units.size()];
      scene.missiles().LaunchProjectileKind(i % 2 == 0 ? 7 : 8, a->LeaderPos(), b->LeaderPos(), 0, true);
    }
    for (size_t i = 0; i < 8 && i < units.size(); ++i) scene.ShowDamage(units[i], 120 + 37 * static_cast<int32_t>(i));
    scene.UpdatePopupQueues(0);
    battle_ms_ = s.m_battle_ms_delta;
    frame_ms_ = s.m_frame_delta;
    s.m_battle_ms_delta = 0;
    s.m_frame_delta = 0;
  }
  ~BusyBattleFrame() {
    world_.state().m_battle_ms_delta = battle_ms_;
    world_.state().m_frame_delta = frame_ms_;
  }
  BusyBattleFrame(const BusyBattleFrame&) = delete;
  BusyBattleFrame& operator=(const BusyBattleFrame&) = delete;

  // The scene's work of a frame around the step (camera, map, parts, the
  // units' pass, figures, banners, panels, markers, projectiles, effects,
  // pop-up queues, fog, sounds).
  void SceneWork() {
    scene_.OnFramePoint(battle::BattleHooks::kBeforeStep);
    scene_.OnFramePoint(battle::BattleHooks::kAfterStep);
  }
  // The sprites, the fog and the effects drawn into the back buffer, then
  // the present.
  static void DrawAndPresent() { PresentFrame(g_p_display_manager); }

 private:
  battle::BattleWorld& world_;
  battle::BattleScene& scene_;
  int32_t battle_ms_ = 0;
  int32_t frame_ms_ = 0;
};

// The HUD shown over the siege with a unit under the pointer; the focus
// window keeps clear of 32 panels spread over the screen.
class ShownHud {
 public:
  ShownHud(battle::BattleWorld& world, battle::BattleScene& scene) {
    battle::BattleHud& hud = scene.hud();
    hud.SetOpeningHold(false);
    hud.ShowHud(true);
    hud.UpdateCommandWindowVisibility(true);
    const std::vector<const battle::CUnitFormation*> units = UnitsInUse(world);
    if (units.empty()) return;
    focused_ = const_cast<battle::CUnitFormation*>(units.front());
    for (int i = 0; i < 32; ++i) panels_.push_back({(i % 8) * 230 + 40, (i / 8) * 220 + 120, battle::kPanelWidth, 40});
    for (int side = 0; side < 2; ++side)
      for (const battle::CUnitFormation* u : units)
        if (u->GetSide() == side) {
          scene.tactic_banners().PushTactic(side, u->m_slot);
          break;
        }
    hud.SetUnitFocusSource([this](battle::UnitFocusInputs* in) {
      in->unit = focused_;
      in->cursor = {900, 500};
      in->panels = panels_;
    });
  }
  bool ready() const { return focused_ != nullptr; }

 private:
  battle::CUnitFormation* focused_ = nullptr;
  std::vector<IntRect> panels_;
};

// Requests a direction of `kind` (the opening for the player's commander,
// another kind for the player's unit of slot 1), lets the one playing
// before it finish, and plays it to `at_ms` of its clock in 50 ms updates;
// false when it does not play that long.
inline bool PlayDirectionTo(battle::BattleWorld& world, battle::BattleScene& scene, int32_t kind, uint32_t at_ms) {
  battle::DirectionManager& d = world.directions();
  for (int i = 0; i < 1000 && d.busy(); ++i) d.Tick(50);
  const int32_t side = battle::GetPlayerSide(world.state());
  if (kind == battle::kDirOpening)
    d.RequestOpeningDirectionOfUnit(world.units().GetUnit(side * 16));
  else
    d.RequestBattleDirection(kind, side * 16 + 1, 0, 0);
  d.Tick(0);
  const auto playing = [&]() -> const battle::CBtlDirectionBase* {
    const battle::CBtlDirectionBase* p = scene.direction_stage().playing();
    return p != nullptr && p->kind() == kind ? p : nullptr;
  };
  while (playing() != nullptr && playing()->clock() < at_ms) d.Tick(50);
  return playing() != nullptr;
}

// The siege at step 400 with a direction played to `at_ms` there
// (PlayDirectionTo), then held: `at` runs with the direction's screen up.
// The error, or empty.
inline std::string AtSiegeDirection(int32_t kind, uint32_t at_ms,
                                    const std::function<void(battle::BattleWorld&, battle::BattleScene&)>& at) {
  std::string error;
  const std::string run = AtSiegeStep400([&](battle::BattleWorld& world, battle::BattleScene& scene) {
    if (!PlayDirectionTo(world, scene, kind, at_ms)) {
      error = "direction " + std::to_string(kind) + " did not play to " + std::to_string(at_ms) + " ms";
      return;
    }
    at(world, scene);
  });
  return run.empty() ? error : run;
}

// The sprites a frame draws on the topmost sprite screen (the cut-in's
// while it is up): where, how large and how opaque, for the anchors.
struct DrawnSprite {
  int32_t x, y, w, h;
  uint8_t opacity;
};
inline std::vector<DrawnSprite> TopmostScreenSprites() {
  std::vector<DrawnSprite> out;
  COrvexSpriteScreen* screen = g_p_display_manager->TopmostScreen();
  if (screen == nullptr) return out;
  COrvexBaseLink* head = &screen->m_header;
  for (COrvexBaseLink* link = head->m_p_next; link != head; link = link->m_p_next) {
    auto* s = static_cast<COrvexSprite*>(link);
    if (!(s->m_flags & kSpriteVisible) || s->m_blit.m_p_source == nullptr) continue;
    if ((s->m_blit.m_operator & 1) && s->m_blit.m_opacity == 0) continue;
    const IntRect r = s->GetAbsoluteRect();
    if (r.w > 0 && r.h > 0) out.push_back({r.x, r.y, r.w, r.h, s->m_blit.m_opacity});
  }
  return out;
}

}  // namespace battle_bench
