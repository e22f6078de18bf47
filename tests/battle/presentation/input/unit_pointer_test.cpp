// The unit manager's pointer half over real units of a sample-map world: the
// pending and selected bits of a click (click-to-order on and off, Ctrl and
// Shift), the commands it leaves as, the drag rectangle and the camp units
// under a headquarters, the screen's selection and the focus rules.
#include "battle/presentation/input/unit_pointer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "battle/commands.h"
#include "tests/battle/presentation/input/input_doubles.h"
#include "tests/battle/support/issued_commands.h"
#include "tests/battle/support/unit_world.h"

namespace battle {
namespace {

using test::FakeAround;
using test::IssuedCommand;
using test::IssuedSince;

class BattlePresentationInputSelection : public test::UnitWorld {
 protected:
  void SetUp() override {
    test::UnitWorld::SetUp();
    world_->state().m_local_sides = 1;
    for (int i = 0; i < 3; ++i) {
      own_[i] = Make(i, Entry(0, 1000));
      ASSERT_NE(nullptr, own_[i]);
      own_[i]->m_ui_flags |= kUnitSelectable;
    }
    enemy_ = Make(16, Entry(0, 1000));
    ASSERT_NE(nullptr, enemy_);
    const FieldPos a = GetHeadQuarters(0)->m_centerPos;
    const FieldPos b = GetHeadQuarters(1)->m_centerPos;
    around_.field_point = {a.x / 2 + b.x / 2, a.y / 2 + b.y / 2};
    pointer_ = std::make_unique<UnitPointer>(&world_->units(), &world_->state(), &state_, &around_);
  }
  // The command types issued since the mark, in store order.
  static std::vector<int32_t> Types(const IssuedSince& issued) {
    std::vector<int32_t> out;
    for (const IssuedCommand& c : issued.Commands()) out.push_back(c.command.m_type);
    return out;
  }
  void Focus(CUnitFormation* u) {
    around_.keys.clear();
    if (u != nullptr) around_.keys[u] = 100;
    pointer_->FocusAt({10, 10});
  }

  CUnitFormation* own_[3] = {};
  CUnitFormation* enemy_ = nullptr;
  PointerState state_;
  FakeAround around_;
  std::unique_ptr<UnitPointer> pointer_;
};

// A click with unit 0 under the cursor (unselected or selected) or nothing,
// unit 1 selected beforehand.
TEST_F(BattlePresentationInputSelection, ClickTable) {
  enum Under { kNothing, kUnselected, kSelected };
  struct Case {
    bool touch, shift, ctrl;
    Under under;
    bool a_selected, b_selected;
    std::vector<int32_t> commands;
    std::vector<int> sounds;
  };
  const std::vector<Case> cases = {
      // Click-to-order off: pick (Ctrl adds or drops), or drop everything.
      {false, false, false, kUnselected, true, false, {kBtlCmdStop}, {1}},
      {false, false, true, kUnselected, true, true, {kBtlCmdStop}, {1}},
      {false, false, true, kSelected, false, true, {kBtlCmdStop}, {3}},
      {false, false, false, kSelected, true, false, {kBtlCmdStop}, {3}},
      {false, false, false, kNothing, false, false, {kBtlCmdStop}, {3}},
      {false, false, true, kNothing, false, true, {}, {}},
      // Click-to-order on: the same on a unit ...
      {true, false, false, kUnselected, true, false, {kBtlCmdStop}, {1}},
      {true, false, true, kUnselected, true, true, {kBtlCmdStop}, {1}},
      {true, false, true, kSelected, false, true, {kBtlCmdStop}, {3}},
      {true, false, false, kSelected, true, false, {kBtlCmdStop}, {3}},
      // ... and on the ground the selection is ordered there (Ctrl: a
      // waypoint), the selection kept.
      {true, false, false, kNothing, false, true, {kBtlCmdMove}, {}},
      {true, false, true, kNothing, false, true, {kBtlCmdAddWaypoint}, {}},
      // Shift turns click-to-order back into picking.
      {true, true, false, kNothing, false, false, {kBtlCmdStop}, {3}},
      {true, true, true, kUnselected, true, true, {kBtlCmdStop}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "touch " << c.touch << " shift " << c.shift << " ctrl " << c.ctrl << " under "
                                      << c.under);
    for (CUnitFormation* u : own_) u->m_ui_flags = kUnitSelectable;
    own_[1]->m_ui_flags |= kUnitSelected;
    if (c.under == kSelected) own_[0]->m_ui_flags |= kUnitSelected;
    Focus(c.under == kNothing ? nullptr : own_[0]);
    state_.touch_input = c.touch;
    around_.shift = c.shift;
    around_.ctrl = c.ctrl;
    around_.sounds.clear();
    IssuedSince issued(world_);
    pointer_->ClickAt({10, 10});
    EXPECT_EQ(c.a_selected, (own_[0]->m_ui_flags & kUnitSelected) != 0);
    EXPECT_EQ(c.b_selected, (own_[1]->m_ui_flags & kUnitSelected) != 0);
    for (CUnitFormation* u : own_) EXPECT_EQ(0u, u->m_ui_flags & kUnitPending) << "pending units become selected";
    EXPECT_EQ(c.commands, Types(issued));
    EXPECT_EQ(c.sounds, around_.sounds);
  }
}

TEST_F(BattlePresentationInputSelection, BrokenAndUnselectableUnitsStayOut) {
  own_[0]->m_flags |= kUnitBroken;
  Focus(own_[0]);
  pointer_->ClickAt({10, 10});
  EXPECT_EQ(0u, own_[0]->m_ui_flags & (kUnitSelected | kUnitPending));
  Focus(enemy_);
  pointer_->ClickAt({10, 10});
  EXPECT_EQ(0u, enemy_->m_ui_flags & kUnitSelected) << "not the player's";
  EXPECT_TRUE(around_.sounds.empty());
}

TEST_F(BattlePresentationInputSelection, BlockedPointerChangesNothing) {
  own_[1]->m_ui_flags |= kUnitSelected;
  Focus(own_[0]);
  around_.blocked = true;
  IssuedSince issued(world_);
  pointer_->ClickAt({10, 10});
  pointer_->CommandAt({10, 10});
  pointer_->DragSelect({50, 50}, 1);
  pointer_->SelectUnitsOnScreen();
  EXPECT_EQ(0x2u, pointer_->SelectedMask());
  EXPECT_TRUE(issued.Commands().empty()) << "no orders while blocked (opening hold, no commander)";
  EXPECT_TRUE(around_.sounds.empty());
}

TEST_F(BattlePresentationInputSelection, CommandAtOrdersOrDeselects) {
  own_[1]->m_ui_flags |= kUnitSelected;
  // Click-to-order off: the selection goes to the point; Ctrl: a waypoint.
  IssuedSince issued(world_);
  pointer_->CommandAt({10, 10});
  around_.ctrl = true;
  pointer_->CommandAt({10, 10});
  EXPECT_EQ((std::vector<int32_t>{kBtlCmdMove, kBtlCmdAddWaypoint}), Types(issued));
  EXPECT_EQ(around_.field_point.x, state_.click_position.x);
  // Click-to-order on: the right button drops the selection, sound 3 once.
  state_.touch_input = true;
  issued.Mark();
  pointer_->CommandAt({10, 10});
  pointer_->CommandAt({10, 10});
  EXPECT_EQ(0u, pointer_->SelectedMask());
  EXPECT_TRUE(issued.Commands().empty());
  EXPECT_EQ(std::vector<int>{3}, around_.sounds);
}

TEST_F(BattlePresentationInputSelection, DragRectanglePendsUnitsAndCampUnits) {
  state_.press_point = {300, 200};
  around_.origin = {-40, -30};
  around_.in_rect = {own_[0], enemy_};
  // The camp units of the own headquarters when the frame meets it.
  own_[2]->m_orders.Push(kOrderInCamp, nullptr, nullptr, nullptr);
  around_.objects_in_rect = {GetHeadQuarters(0)};
  pointer_->DragSelect({100, 400}, 1);
  // From the press point to the cursor less the origin, normalised.
  EXPECT_EQ(140, state_.select_rect.x);
  EXPECT_EQ(200, state_.select_rect.y);
  EXPECT_EQ(160, state_.select_rect.w);
  EXPECT_EQ(230, state_.select_rect.h);
  ASSERT_FALSE(around_.rects.empty());
  EXPECT_EQ(100, around_.rects.back().x) << "hit-tested on screen";
  EXPECT_EQ(170, around_.rects.back().y);
  EXPECT_NE(0u, own_[0]->m_ui_flags & kUnitPending);
  EXPECT_EQ(0u, own_[1]->m_ui_flags & kUnitPending);
  EXPECT_NE(0u, own_[2]->m_ui_flags & kUnitPending) << "a camp unit under its headquarters";
  EXPECT_EQ(0u, enemy_->m_ui_flags & kUnitPending) << "not a local side";
  EXPECT_EQ(std::vector<CUnitFormation*>{own_[0]}, around_.kept) << "a newly pending unit's panel shows";
  // A second move keeps the pending unit without showing its panel again.
  pointer_->DragSelect({110, 400}, 1);
  EXPECT_EQ(1u, around_.kept.size());
  // The release's click makes them selected.
  pointer_->ClickAt({110, 400});
  EXPECT_EQ(0x5u, pointer_->SelectedMask());
  // Not selecting drops the rectangle and the pending bits.
  pointer_->DragSelect({120, 400}, 1);
  pointer_->DragSelect({120, 400}, 0);
  EXPECT_EQ(0, state_.select_rect.w);
  EXPECT_EQ(0u, own_[0]->m_ui_flags & kUnitPending);
}

TEST_F(BattlePresentationInputSelection, TouchDragSelectsOnlyWithShiftOrTwoFingers) {
  state_.touch_input = true;
  around_.in_rect = {own_[0]};
  pointer_->DragSelect({100, 100}, 1);
  EXPECT_EQ(0, state_.select_rect.w);
  EXPECT_EQ(0u, own_[0]->m_ui_flags & kUnitPending);
  state_.touch_active = true;
  pointer_->DragSelect({100, 100}, 1);
  EXPECT_NE(0u, own_[0]->m_ui_flags & kUnitPending);
  state_.touch_active = false;
  around_.shift = true;
  pointer_->DragSelect({100, 100}, 1);
  EXPECT_NE(0u, own_[0]->m_ui_flags & kUnitPending);
}

TEST_F(BattlePresentationInputSelection, HoverPendsTheFocusedUnitOrTheCampUnits) {
  Focus(own_[0]);
  pointer_->HoverAt({10, 10});
  EXPECT_NE(0u, own_[0]->m_ui_flags & kUnitPending);
  // Over the own headquarters: its camp units that may be picked, not the
  // selected one.
  own_[0]->m_ui_flags = kUnitSelectable;
  for (CUnitFormation* u : own_) u->m_orders.Push(kOrderInCamp, nullptr, nullptr, nullptr);
  own_[1]->m_ui_flags |= kUnitSelected;
  own_[2]->m_flags |= kUnitOut;
  around_.keys.clear();
  around_.object = GetHeadQuarters(0);
  pointer_->HoverAt({10, 10});
  EXPECT_EQ(nullptr, state_.focused_unit);
  EXPECT_NE(0u, own_[0]->m_ui_flags & kUnitPending);
  EXPECT_EQ(0u, own_[1]->m_ui_flags & kUnitPending) << "already selected";
  EXPECT_EQ(0u, own_[2]->m_ui_flags & kUnitPending) << "out of the battle";
}

TEST_F(BattlePresentationInputSelection, FocusTakesTheLargestKeyAndTheFirstOnTies) {
  // The all-units list runs 16, 2, 1, 0 (each unit added in front).
  around_.keys = {{own_[0], 7}, {own_[1], 9}, {own_[2], 9}, {enemy_, 3}};
  own_[2]->m_orders.Push(kOrderAttackUnit, enemy_, nullptr, nullptr);
  pointer_->FocusAt({10, 10});
  const PointerState& units = state_;
  EXPECT_EQ(own_[2], units.focused_unit) << "slot 2 comes first in the list";
  EXPECT_NE(0u, own_[2]->m_ui_flags & kUnitFocused);
  EXPECT_EQ(0u, own_[1]->m_ui_flags & kUnitFocused);
  EXPECT_EQ(enemy_, units.focus_target);
  EXPECT_NE(0u, enemy_->m_flags & kUnitFocusTarget);
  EXPECT_EQ(std::vector<CUnitFormation*>{own_[2]}, around_.kept);
  // The same unit again: its panel is not shown anew.
  pointer_->FocusAt({10, 10});
  EXPECT_EQ(1u, around_.kept.size());
  // A drag rectangle in progress focuses nothing, and the highlight goes.
  state_.select_rect = {1, 1, 5, 5};
  pointer_->FocusAt({10, 10});
  EXPECT_EQ(nullptr, units.focused_unit);
  EXPECT_EQ(0u, own_[2]->m_ui_flags & kUnitFocused);
  EXPECT_EQ(0u, enemy_->m_flags & kUnitFocusTarget);
  EXPECT_EQ(nullptr, pointer_->GetHoveredObject());
}

TEST_F(BattlePresentationInputSelection, ScreenSelectionIsStrictlyInside) {
  around_.leaders = {{own_[0], {0, 300}}, {own_[1], {1279, 300}}, {own_[2], {1278, 1}}, {enemy_, {600, 300}}};
  // Only with the focused unit under the cursor.
  pointer_->SelectUnitsOnScreen();
  EXPECT_EQ(0u, pointer_->SelectedMask());
  Focus(own_[0]);
  pointer_->SelectUnitsOnScreen();
  EXPECT_EQ(0x4u, pointer_->SelectedMask()) << "x = 0 and x = width - 1 are out, (width - 2, 1) is in";
  EXPECT_EQ(std::vector<int>{1}, around_.sounds);
  // An enemy unit under the cursor selects nothing.
  Focus(enemy_);
  pointer_->SelectUnitsOnScreen();
  EXPECT_EQ(0x4u, pointer_->SelectedMask());
}

}  // namespace
}  // namespace battle
