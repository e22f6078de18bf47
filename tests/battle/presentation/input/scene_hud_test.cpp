// The battle input reaches the HUD in a shown practice battle on sample map
// 46 with the HUD's windows open: the scene window's keys (Tab, Enter,
// digits with and without Ctrl, F1..F6) act on the player's command
// window, a card dragged and let go over another card moves it there, and
// a display change lays the HUD and the fog out at the new size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/commands.h"
#include "battle/presentation/input/scene_input.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/units/unit_formation.h"
#include "graphics/view/view_event.h"
#include "platform/input/key_state.h"
#include "platform/win_constants.h"
#include "tests/battle/presentation/support/shown_battle.h"
#include "tests/battle/support/issued_commands.h"

namespace battle::test {
namespace {

class BattlePresentationInputHud : public ShownBattleTest {
 protected:
  void TearDown() override {
    platform::KeyState::Reset();
    ShownBattleTest::TearDown();
  }
  // The battle open past its opening, side 0's cards on two pages, the
  // HUD's windows open and shown.
  BattleWorld* OpenPastTheOpening(BattleScene* scene) {
    BattleWorld* world = ShownBattleTest::Open(scene, &owned_, &clock_);
    world->directions().Reset();
    world->state().m_direction_playing = 0;
    // Side 0's last two units under a second commander: a second page.
    for (int slot = 4; slot < 6; ++slot)
      if (CUnitFormation* u = world->units().GetUnit(slot); u != nullptr) u->m_commander = 1;
    BattleWorldScope scope(world);
    EXPECT_EQ(1, scene->hud().OpenWindows(&world->state()));
    scene->hud().SetOpeningHold(false);
    scene->hud().ShowCommandWindows(true);
    return world;
  }
  static ViewEvent Key(int vk) {
    ViewEvent e;
    e.m_type = kViewEventKeyDown;
    e.m_id = vk;
    return e;
  }
  static RoutedInput At(IntPoint p) {
    RoutedInput in;
    in.m_x = p.x;
    in.m_y = p.y;
    return in;
  }
  static IntPoint Centre(const CView* v) {
    const IntPoint a = v->GetAbsolutePos();
    return {a.x + v->m_w / 2, a.y + v->m_h / 2};
  }
  static std::vector<CUnitFormation*> PageUnits(CBtlCommandWindow& w) {
    std::vector<CUnitFormation*> out;
    for (int32_t slot = 0; slot < kCardSlots; ++slot)
      if (CUnitFormation* u = w.card(w.current_page(), slot).unit(); u != nullptr) out.push_back(u);
    return out;
  }

  ScopedAppActive active_;
  OwnedWorld owned_;
  headless::StepClock clock_;
};

// Each key through the scene window's event slot, the battle past its
// opening or still held by it: what the player's command window and the
// battle show afterwards.
TEST_F(BattlePresentationInputHud, KeysActOnThePlayersCommandWindow) {
  enum class Expect { kPageTurned, kPlanFired, kBound, kKeyGroupSelected, kCameraToUnit, kNothing };
  struct Press {
    int vk;
    bool ctrl;
  };
  struct Row {
    const char* name;
    std::vector<Press> keys;
    bool opening;
    Expect expect;
  };
  const Row rows[] = {
      {"Tab", {{kVkTab, false}}, false, Expect::kPageTurned},
      {"Tab while the opening holds", {{kVkTab, false}}, true, Expect::kPageTurned},
      {"Enter", {{kVkEnter, false}}, false, Expect::kPlanFired},
      {"Ctrl+2", {{'2', true}}, false, Expect::kBound},
      {"2", {{'2', false}}, false, Expect::kKeyGroupSelected},
      {"F2", {{kVkF1 + 1, false}}, false, Expect::kCameraToUnit},
      {"Enter, Ctrl+2, 2 and F2 while the opening holds",
       {{kVkEnter, false}, {'2', true}, {'2', false}, {kVkF1 + 1, false}},
       true,
       Expect::kNothing},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BattleScene scene(&second_, &third_, 1280, 720);
    BattleWorld* world = OpenPastTheOpening(&scene);
    BattleWorldScope scope(world);
    CBtlCommandWindow* w = scene.hud().local_command_window();
    ASSERT_NE(nullptr, w);
    BattleState& s = world->state();
    s.m_plans[0].m_plan = 12;
    s.m_plans[0].m_plan_used = 0;
    w->SetSecretPlanIcon(12);
    const std::vector<CUnitFormation*> units = PageUnits(*w);
    ASSERT_GE(units.size(), 3u);
    // The third card selected; key 2 (index 1) holds another card.
    for (CUnitFormation* u : units) u->m_ui_flags &= ~kUnitSelected;
    units[2]->m_ui_flags |= kUnitSelected;
    const int32_t page = w->current_page();
    int32_t key2_slot = -1, third_slot = -1;
    for (int32_t slot = 0; slot < kCardSlots; ++slot) {
      if (w->card(page, slot).unit() != nullptr && w->place(page, slot).key == 1) key2_slot = slot;
      if (w->card(page, slot).unit() == units[2]) third_slot = slot;
    }
    ASSERT_GE(key2_slot, 0) << "a card on key 2";
    CUnitFormation* key2_unit = w->card(page, key2_slot).unit();
    const int32_t third_key = w->place(page, third_slot).key;
    ASSERT_NE(1, third_key) << "the sample's third card starts off key 2";
    int32_t next_page = page;
    for (int32_t i = 1; i <= kCardPages; ++i)
      if (const int32_t p = (page + i) % kCardPages; w->page_count(p) > 0) {
        next_page = p;
        break;
      }
    ASSERT_NE(next_page, page) << "the player's side has a second page";
    scene.hud().SetOpeningHold(row.opening);
    const int32_t camera_kind = scene.camera().move().kind;
    IssuedSince issued(world);

    BattleSceneWindow window(&scene.input());
    for (const Press& key : row.keys) {
      platform::KeyState::Set(platform::VK_CONTROL, key.ctrl);
      EXPECT_EQ(1, window.OnEvent(Key(key.vk)));
      platform::KeyState::Set(platform::VK_CONTROL, false);
    }

    const std::vector<IssuedCommand> commands = issued.Commands();
    switch (row.expect) {
      case Expect::kPageTurned:
        EXPECT_EQ(next_page, w->current_page());
        EXPECT_TRUE(commands.empty());
        break;
      case Expect::kPlanFired:
        ASSERT_EQ(1u, commands.size());
        EXPECT_EQ(kBtlCmdSecretPlan, commands[0].command.m_type);
        EXPECT_EQ(0u, w->plan_button()->m_flags & kButtonClickable) << "the plan button is spent";
        break;
      case Expect::kBound:
        EXPECT_EQ(1, w->place(page, third_slot).key) << "the selected card joins key 2";
        EXPECT_TRUE(commands.empty());
        break;
      case Expect::kKeyGroupSelected:
        EXPECT_NE(0u, key2_unit->m_ui_flags & kUnitSelected) << "key 2's card selected";
        EXPECT_EQ(0u, units[2]->m_ui_flags & kUnitSelected) << "the others let go";
        break;
      case Expect::kCameraToUnit:
        EXPECT_EQ(kCardCameraMoveKind, scene.camera().move().kind);
        EXPECT_GE(scene.camera().move().unit, 0);
        break;
      case Expect::kNothing:
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(third_key, w->place(page, third_slot).key);
        EXPECT_NE(0u, units[2]->m_ui_flags & kUnitSelected);
        EXPECT_EQ(camera_kind, scene.camera().move().kind);
        EXPECT_NE(0u, w->plan_button()->m_flags & kButtonClickable);
        break;
    }
    ReleaseSprite(*world);
  }
}

// A card pressed, dragged over the third card's right half and let go:
// the portrait follows the pointer meanwhile, the card lands after the
// third and the drag's marks end as dropped; a release with no drag under
// way changes nothing; a drag that a direction ends drops nothing and takes
// the portrait away.
TEST_F(BattlePresentationInputHud, CardDraggedOntoAnotherMovesThere) {
  BattleScene scene(&second_, &third_, 1280, 720);
  BattleWorld* world = OpenPastTheOpening(&scene);
  BattleWorldScope scope(world);
  CBtlCommandWindow* w = scene.hud().local_command_window();
  ASSERT_NE(nullptr, w);
  const int32_t page = w->current_page();
  ASSERT_GE(w->page_count(page), 3);
  int32_t by_column[kCardSlots];
  for (int32_t slot = 0; slot < kCardSlots; ++slot)
    if (const int32_t c = w->place(page, slot).column; c >= 0) by_column[c] = slot;
  const int32_t dragged = by_column[0];
  BtlUnitCard& card = w->card(page, dragged);
  CBtlDruggableButton* button = card.portrait_button();
  ASSERT_NE(nullptr, button);
  SceneInput& input = scene.input();

  button->OnLButtonDown(At(Centre(button)));
  EXPECT_EQ(dragged, scene.hud().drag_slot());
  EXPECT_FALSE(scene.hud().drag_ended());
  EXPECT_NE(0u, input.drag_sprite().m_flags & kSpriteVisible) << "the portrait is picked up";
  EXPECT_EQ(&card.portrait(), input.drag_sprite().m_blit.m_p_source);
  EXPECT_EQ(kDragSpriteZ, input.drag_sprite().m_z) << "over every HUD window";
  const IntPoint third = Centre(w->card(page, by_column[2]).portrait_button());
  const IntPoint over{third.x + 10, third.y};
  button->OnMouseMove(At(over));
  const IntPoint grab = scene.hud().drag_grab();
  EXPECT_EQ(over.x - grab.x, input.drag_sprite().m_x);
  EXPECT_EQ(over.y - grab.y, input.drag_sprite().m_y);
  button->OnLButtonUp(At(over));
  EXPECT_EQ(-1, scene.hud().drag_slot());
  EXPECT_TRUE(scene.hud().drag_ended());
  EXPECT_EQ(0u, input.drag_sprite().m_flags & kSpriteVisible) << "the portrait let go";
  EXPECT_NE(&card.portrait(), input.drag_sprite().m_blit.m_p_source) << "the sprite keeps no card's picture";
  EXPECT_EQ(2, w->place(page, dragged).column) << "after the third card";
  EXPECT_EQ(0, w->place(page, by_column[1]).column);
  EXPECT_EQ(1, w->place(page, by_column[2]).column);

  // A press on the field ends the dropped mark; a release on a card with
  // no drag moves nothing.
  BattleSceneWindow window(&input);
  window.OnLButtonDown(At({600, 400}));
  EXPECT_FALSE(scene.hud().drag_ended());
  window.OnLButtonUp(At({600, 400}));
  w->card(page, by_column[1]).portrait_button()->OnLButtonUp(At(over));
  EXPECT_EQ(0, w->place(page, by_column[1]).column);

  // A direction that starts mid-drag ends it without a drop: the portrait
  // leaves the screen with it.
  button->OnLButtonDown(At(Centre(button)));
  ASSERT_EQ(dragged, scene.hud().drag_slot());
  ASSERT_NE(0u, input.drag_sprite().m_flags & kSpriteVisible);
  scene.hud().EndUnitDragWithoutDrop();
  EXPECT_EQ(-1, scene.hud().drag_slot());
  EXPECT_EQ(0u, input.drag_sprite().m_flags & kSpriteVisible) << "no portrait left over the direction";
  EXPECT_EQ(2, w->place(page, dragged).column) << "nothing dropped";
  ReleaseSprite(*world);
}

// A display change to 1920 x 1080: the player's window at the new lower
// left anchor, the other's at the upper right, the pause marker in the
// middle and the fog open again at the new size.
TEST_F(BattlePresentationInputHud, DisplayChangeLaysTheHudOut) {
  BattleScene scene(&second_, &third_, 1280, 720);
  BattleWorld* world = OpenPastTheOpening(&scene);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.fog().is_open());
  scene.input().SetFunctionWindow([calls = 0](ChosenDisplayMode* mode) mutable {
    if (calls++ != 0) return 0;
    *mode = {0, 1920, 1080, 1};
    return kFunctionDisplay;
  });
  scene.input().RunFunctionMenu();

  const IntSize size{1920, 1080};
  EXPECT_EQ(1920, scene.view_size().w);
  const IntPoint lower = GetHudAnchor(kAnchorLowerCommand, size);
  const IntPoint upper = GetHudAnchor(kAnchorUpperCommand, size);
  EXPECT_EQ(lower.x, scene.hud().command_window(0).m_x);
  EXPECT_EQ(lower.y, scene.hud().command_window(0).m_y);
  EXPECT_EQ(upper.x, scene.hud().command_window(1).m_x);
  EXPECT_EQ(upper.y, scene.hud().command_window(1).m_y);
  EXPECT_EQ(1920, scene.hud().view().m_w);
  const COrvexSprite& marker = scene.input().pause_marker();
  EXPECT_EQ((1920 - marker.m_w) / 2, marker.m_x);
  EXPECT_EQ((1080 - marker.m_h) / 2, marker.m_y);
  EXPECT_TRUE(scene.fog().is_open()) << "the fog opened again";
  ReleaseSprite(*world);
}

}  // namespace
}  // namespace battle::test
