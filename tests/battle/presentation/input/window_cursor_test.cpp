// The battle's cursor on the window: the sample siege shown at 1280 x 720
// on the scripted display, one of the player's units selected, and the
// window's pointer put over an enemy unit, impassable ground and open
// ground while the display's global pointer stays behind outside the window
// (as X's does under synthetic pointer moves). The cursor the window shows
// is chosen by what lies under the window's pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <iterator>

#include "battle/field/terrain_grid.h"
#include "battle/presentation/input/battle_input.h"
#include "battle/presentation/input/scene_input.h"
#include "battle/presentation/input/unit_pointer.h"
#include "battle/presentation/map_view/part_pictures.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/state.h"
#include "battle/ui_slot.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "graphics/display/display_manager.h"
#include "platform/cursors.h"
#include "platform/frame_window.h"
#include "platform/window_state.h"
#include "tests/battle/presentation/support/shown_battle.h"
#include "tests/battle/presentation/support/siege_frames.h"

namespace battle::test {
namespace {

// The cursor calls as the program's interface makes them.
class ShellCursorUi final : public NullBattleUi {
 public:
  void SetBattleCursor(int index) override { ::SetBattleCursor(index); }
  void SetDefaultCursor() override { ::SetDefaultCursor(); }
};

enum Ground { kEnemyUnit, kImpassable, kOpenGround, kNothingToTest };

template <class F>
void ForEachUnit(BattleWorld& world, F&& f) {
  const CKeyedList* all = world.units().GetAllList();
  for (KeyedListNode* n = all != nullptr ? all->m_head.m_next : nullptr; n != nullptr; n = n->m_next)
    f(static_cast<CUnitFormation*>(n->m_ptr));
}

// What lies at a client point the router gives to the scene's window: an
// enemy unit's figure alone, or the ground of a cell with no unit and no
// field object on it.
Ground WhatLiesAt(BattleScene& scene, BattleWorld& world, IntPoint p) {
  RoutedInput routed;
  routed.m_x = p.x;
  routed.m_y = p.y;
  if (g_p_display_manager->FindInputTarget(routed, true) != &scene.hud().view()) return kNothingToTest;
  SceneInput& in = scene.input();
  if (in.OnMiniMap(p)) return kNothingToTest;
  const int player = GetPlayerSide(world.state());
  bool own = false, enemy = false;
  ForEachUnit(world, [&](CUnitFormation* u) {
    in.HitUnitAt(u, p, true);
    if ((u->m_ui_flags & kUnitHit) == 0) return;
    (u->GetSide() == player ? own : enemy) = true;
  });
  if (own) return kNothingToTest;
  if (enemy) return kEnemyUnit;
  if (scene.parts().PartAt(MeshPoint{p.x, p.y}, scene.map_view().scroll()) >= 0) return kNothingToTest;
  const uint32_t flags = in.CellFlagsAt(in.ScreenToField(p));
  if ((flags & CELLF_IMPASSABLE) != 0) return kImpassable;
  const uint32_t blocked = CELLF_BARRIER | CELLF_HQ0 | CELLF_HQ1 | CELLF_GATE | CELLF_FORT;
  return (flags & blocked) == 0 ? kOpenGround : kNothingToTest;
}

TEST(BattlePresentationInputWindowCursor, TheWindowsPointerChoosesTheCursor) {
  ScopedAppActive active;
  SiegeFrames siege;
  ASSERT_TRUE(siege.Start(100));
  BattleScene& scene = siege.scene();
  orvex::test::UiHarness& harness = siege.harness();
  platform::FakeDisplay& display = harness.fake_display();
  ShellCursorUi ui;

  struct Case {
    const char* what;
    Ground ground;
    int cursor_resource;  // the window's cursor (platform/cursors.h ids)
  };
  const Case cases[] = {
      {"an enemy unit", kEnemyUnit, 138},
      {"impassable ground", kImpassable, 137},
      {"open ground", kOpenGround, platform::kCursorArrow},
  };
  // The cursor shown for each ground, tried where it is first seen.
  std::map<Ground, int> shown;
  // Each point in turn: the routed move takes the pointer there and the
  // window's pointer follows it, while the global one stays outside the
  // window; the frame's cursor update reads the pointer.
  const auto point_at = [&](BattleInput* input, IntPoint p) {
    harness.script().MoveTo(p.x, p.y);
    platform::Point outside{-300, -300};
    platform::ClientToScreen(platform::GetFrameWindow(), &outside);
    display.SetMouse(outside.x, outside.y, 0);
    display.SetWindowMouse(p.x, p.y);
    input->UpdateCursorAndHover();
    return display.cursor_id();
  };
  // The camera goes over the picture (3072 x 2688 at zoom 0) in a 5 x 5
  // walk; the screen is looked over on the frame after each move.
  int camera_step = -1;
  const auto after_frame = [&](BattleWorld& world) {
    if (camera_step >= 25 || shown.size() == std::size(cases)) return;
    world.links().ui = &ui;
    BattleInput* input = scene.input().input();
    if (input == nullptr || input->IsPointerInputBlocked()) return;
    // Both sides in view, as a replay shows them: the enemy's units are
    // drawn (and can be pointed at) wherever they stand.
    world.state().m_view_sides |= 0x3;
    if (input->pointer().SelectedMask() == 0) {
      ForEachUnit(world, [&](CUnitFormation* u) {
        if (input->pointer().SelectedMask() == 0 && u->GetSide() == GetPlayerSide(world.state()))
          u->m_ui_flags |= kUnitSelected;
      });
    }
    if (camera_step >= 0) {
      for (int y = 120; y < BattleFrames::kH - 120; y += 16) {
        for (int x = 40; x < BattleFrames::kW - 40; x += 16) {
          const Ground g = WhatLiesAt(scene, world, {x, y});
          if (g != kNothingToTest && shown.count(g) == 0) shown[g] = point_at(input, {x, y});
        }
      }
    }
    display.SetWindowMouseOutside();
    if (++camera_step >= 25) return;
    scene.camera().StopMove();
    scene.camera().CentreOn({(camera_step % 5) * 3072 / 4, (camera_step / 5) * 2688 / 4});
  };
  ASSERT_TRUE(siege.Run(after_frame));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(1u, shown.count(c.ground)) << "the siege's picture shows it";
    EXPECT_EQ(c.cursor_resource, shown[c.ground]);
  }
}

}  // namespace
}  // namespace battle::test
