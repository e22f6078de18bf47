// The battle's busy frame with the input's work in it, as the input rows
// and the instruction counts take it: the siege at step 400 with one of
// the player's units selected (its route's markers in flight), a drag under
// way over the view's upper left and the pause marker on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "battle/presentation/input/scene_input.h"
#include "bench/battle/battle_frame.h"
#include "graphics/view/view_event.h"
#include "platform/window_state.h"

namespace battle_bench {

struct InputScene {
  InputScene(battle::BattleWorld& world, battle::BattleScene& scene)
      : world(world), scene(scene), input(*scene.input().input()) {
    for (const battle::CUnitFormation* u : UnitsInUse(world)) {
      IntPoint p{};
      if (scene.input().LeaderOnScreen(*u, &p)) leaders.push_back(p);
    }
    g_app_active = 1;
    world.state().m_commander_code = 0;
    scene.hud().SetOpeningHold(false);
    // One unit of side 0 on its way clicked.
    for (int slot = 0; slot < 16 && selected < 0; ++slot) {
      const battle::CUnitFormation* u = world.units().GetUnit(slot);
      IntPoint at{};
      if (u == nullptr || !u->in_use() || u->m_route.m_current == nullptr || !scene.input().LeaderOnScreen(*u, &at))
        continue;
      Send(battle::kBattleEventMove, at);
      Send(battle::kBattleEventLeftDown, at);
      Send(battle::kBattleEventLeftUp, at);
      if (input.pointer().SelectedMask() == 1u << slot) selected = slot;
    }
    // Its route's volley, then the drag (which leaves it pending).
    input.ShootRouteArrows(battle::kRouteArrowPeriodMs + 1);
    Send(battle::kBattleEventMove, {40, 40});
    Send(battle::kBattleEventLeftDown, {40, 40});
    Send(battle::kBattleEventMove, {1100, 700});
    world.state().m_pause_requested = 1;
  }
  ~InputScene() {
    world.state().m_pause_requested = 0;
    g_app_active = 0;
  }
  void Send(int32_t type, IntPoint at) {
    ViewEvent e;
    e.m_type = type;
    e.m_x = at.x;
    e.m_y = at.y;
    input.OnEvent(e);
  }
  // The input's own work of a frame: the frame points' pointer work, the
  // hover at a leader, the route's markers (a volley a second) and the
  // selection frame, the pause marker's blink.
  void InputWork(size_t i, int32_t frame_ms) {
    scene.input().OnFramePoint(battle::BattleHooks::kBeforeStep);
    if (!leaders.empty()) input.pointer().UpdatePointerHover(leaders[i % leaders.size()]);
    input.FollowUpPointerInput();
    input.ShootRouteArrows(frame_ms);
    scene.input().DrawSelectionFrame();
    scene.input().OnFramePoint(battle::BattleHooks::kAfterPauseCheck);
  }

  battle::BattleWorld& world;
  battle::BattleScene& scene;
  battle::BattleInput& input;
  std::vector<IntPoint> leaders;
  int32_t selected = -1;
};

}  // namespace battle_bench
