// The battle input over real units of a sample-map world and a recording
// scene: thresholds and clicks, keys and modes, touch, edge scrolling, the
// cursor table, the route arrows and the pause marker's blink.
#include "battle/presentation/input/battle_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/field/path_search.h"
#include "graphics/view/view_event.h"
#include "tests/battle/presentation/input/input_doubles.h"
#include "tests/battle/support/issued_commands.h"
#include "tests/battle/support/unit_world.h"

namespace battle {
namespace {

using test::FakeAround;

// Every test here sends events straight into a BattleInput and reads the outcome from the
// selection mask, the input's own fields, or the lists that FakeAround records. The mask has one
// bit per unit number, so own_[0] is 0x1, own_[1] is 0x2 and both together are 0x3.
class BattlePresentationInputFixture : public test::UnitWorld {
 protected:
  void SetUp() override {
    test::UnitWorld::SetUp();
    BattleState& st = world_->state();
    st.m_local_sides = 1;
    // Commander code 0 lets a right click issue orders; with -1 the same click issues none.
    st.m_commander_code = 0;
    for (int i = 0; i < 2; ++i) {
      own_[i] = Make(i, Entry(0, 1000));
      ASSERT_NE(nullptr, own_[i]);
      own_[i]->m_ui_flags |= kUnitSelectable;
    }
    enemy_ = Make(16, Entry(0, 1000));
    input_ = std::make_unique<BattleInput>(&world_->units(), &world_->state(), &around_);
    // The double and the input point at each other, so the back pointer can only be set once the
    // input exists.
    around_.input = input_.get();
    const FieldPos a = GetHeadQuarters(0)->m_centerPos;
    const FieldPos b = GetHeadQuarters(1)->m_centerPos;
    // Each coordinate is halved before adding, so the sum cannot overflow. The field point ends up
    // midway between the two headquarters, and right clicks in the tests order a move there.
    around_.field_point = {a.x / 2 + b.x / 2, a.y / 2 + b.y / 2};
    // Opens in mouse operation; the touch tests open again with true.
    input_->Open(false);
  }
  // What m_id means depends on the event type: a key code for key events, and a gesture phase for
  // pans and two-finger touches, where the default 0 is a step between begin and end. The wheel's
  // delta travels in m_value.
  static ViewEvent Event(int32_t type, int32_t x, int32_t y, int32_t id = 0, int32_t value = 0) {
    ViewEvent e;
    e.m_type = type;
    e.m_id = id;
    e.m_x = x;
    e.m_y = y;
    e.m_value = value;
    return e;
  }
  int Send(int32_t type, int32_t x, int32_t y, int32_t id = 0, int32_t value = 0) {
    return input_->OnEvent(Event(type, x, y, id, value));
  }
  void Key(int vk) { Send(kViewEventKeyDown, 0, 0, vk); }
  // A unit under the cursor: the focus lands on it.
  void Under(CUnitFormation* u) {
    // Clearing first leaves at most one unit under the cursor; null leaves none.
    around_.keys.clear();
    if (u != nullptr) around_.keys[u] = 100;
  }

  CUnitFormation* own_[2] = {};
  CUnitFormation* enemy_ = nullptr;
  FakeAround around_;
  // Declared after around_, so it is destroyed first and never outlives the double it points to.
  std::unique_ptr<BattleInput> input_;
};

using BattlePresentationInputThresholds = BattlePresentationInputFixture;

// The distance is measured in a straight line, not per axis or as a sum: (6, 6) gives 36 + 36 =
// 72, past 8 x 8 = 64, and starts a rectangle, while (5, 6) gives 61 and does not. Exactly 8 is
// still a click.
TEST_F(BattlePresentationInputThresholds, RectangleStartsPastEightPixels) {
  struct Case {
    int32_t dx, dy;
    bool rectangle;
  };
  for (const Case& c :
       std::vector<Case>{{8, 0, false}, {9, 0, true}, {0, -8, false}, {0, -9, true}, {6, 6, true}, {5, 6, false}}) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    input_->Open(false);
    Send(kBattleEventLeftDown, 400, 300);
    Send(kBattleEventMove, 400 + c.dx, 300 + c.dy);
    // Either side is enough, because a purely horizontal or vertical drag gives a rectangle with
    // one side of 0.
    EXPECT_EQ(c.rectangle, input_->pointer_state().select_rect.w > 0 || input_->pointer_state().select_rect.h > 0);
    Send(kBattleEventLeftUp, 400 + c.dx, 300 + c.dy);
    EXPECT_EQ(0, input_->pointer_state().select_rect.w) << "the release drops the rectangle";
  }
}

TEST_F(BattlePresentationInputThresholds, DoubleClickWithinThreeHundredMs) {
  for (const uint32_t gap : {300u, 301u}) {
    SCOPED_TRACE(gap);
    input_->Open(false);
    // Plain assignment, not |=, so the selection left by the previous gap is dropped.
    for (CUnitFormation* u : own_) u->m_ui_flags = kUnitSelectable;
    // Both units have a place on the screen but only own_[0] is under the cursor, so bit 0x2 can
    // only come from the double click.
    around_.leaders = {{own_[0], {100, 100}}, {own_[1], {200, 200}}};
    Under(own_[0]);
    around_.now = 5000;
    Send(kBattleEventLeftDown, 100, 100);
    Send(kBattleEventLeftUp, 100, 100);
    EXPECT_EQ(0x1u, input_->pointer().SelectedMask());
    around_.now += gap;
    Send(kBattleEventLeftDown, 100, 100);
    Send(kBattleEventLeftUp, 100, 100);
    // The limit is inclusive: 300 ms turns the second click into a double click, while at 301 ms
    // it is another single click and the mask stays 0x1.
    EXPECT_EQ(gap <= 300 ? 0x3u : 0x1u, input_->pointer().SelectedMask()) << "every unit on screen";
  }
}

TEST_F(BattlePresentationInputThresholds, OpeningHoldAndNoCommanderOrderNothing) {
  own_[0]->m_ui_flags |= kUnitSelected;
  test::IssuedSince issued(world_);
  // During the opening a right click only hides the mini-map, with sound 3.
  around_.opening_hold = true;
  Send(kBattleEventRightUp, 500, 300);
  Send(kBattleEventLeftDown, 500, 300);
  Send(kBattleEventLeftUp, 500, 300);
  EXPECT_EQ(std::vector<std::string>{"hide minimap"}, around_.calls);
  EXPECT_EQ(std::vector<int>{3}, around_.sounds);
  // The left press and release during the hold neither select nor deselect: own_[0] is still
  // selected, which the later right clicks need to have a unit to order.
  EXPECT_EQ(0x1u, input_->pointer().SelectedMask());
  // Without a commander.
  around_.opening_hold = false;
  world_->state().m_commander_code = -1;
  Send(kBattleEventRightUp, 500, 300);
  // The recorder has run since before the hold, so this covers both the right click during the
  // opening and the one without a commander.
  EXPECT_TRUE(issued.Commands().empty());
  // With both, the right click orders.
  world_->state().m_commander_code = 0;
  Send(kBattleEventRightUp, 500, 300);
  ASSERT_EQ(1u, issued.Commands().size());
  EXPECT_EQ(kBtlCmdMove, issued.Commands()[0].command.m_type);
  // Not on the mini-map.
  around_.minimap = {450, 250, 100, 100};
  issued.Mark();
  Send(kBattleEventRightUp, 500, 300);
  EXPECT_TRUE(issued.Commands().empty());
}

TEST_F(BattlePresentationInputThresholds, KeysByModeAndZoom) {
  struct Case {
    int32_t mode, zoom, key;
    std::vector<std::string> calls;
  };
  // Pause and the speed keys act in mode 0 and do nothing in the modes 1, 4 and 5 tried here. Page
  // Up zooms only from zoom 1 and Page Down only from zoom 0, so neither undoes itself when
  // pressed twice. Digits and function keys are passed on counted from 0: '3' gives unit 2, and
  // the sixth function key, focus 5, is the last one that acts.
  const std::vector<Case> cases = {
      {0, 0, kVkSpace, {"pause"}},
      {1, 0, kVkSpace, {}},
      {4, 0, kVkSpace, {}},
      {5, 0, kVkSpace, {}},
      {0, 0, kVkAdd, {"speed 2"}},
      {0, 0, kVkSubtract, {"speed 0"}},
      {1, 0, kVkAdd, {}},
      {4, 0, kVkSubtract, {}},
      {5, 0, kVkAdd, {}},
      {5, 1, kVkPageUp, {"zoom"}},
      {5, 0, kVkPageUp, {}},
      {5, 0, kVkPageDown, {"zoom"}},
      {5, 1, kVkPageDown, {}},
      {5, 0, kVkEscape, {"home 1000"}},
      {5, 1, kVkH, {"home 1000"}},
      {5, 0, kVkTab, {"page"}},
      {5, 0, kVkEnter, {"enter"}},
      {5, 0, '3', {"unit 2"}},
      {5, 0, kVkF1 + 5, {"focus 5"}},
      {5, 0, kVkF1 + 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " zoom " << c.zoom << " key " << c.key);
    world_->state().m_battle_mode = c.mode;
    world_->state().m_zoom = c.zoom;
    // Speed starts at 1 for each case so that both directions have room: plus asks for 2, minus
    // for 0.
    world_->state().m_speed = 1;
    around_.calls.clear();
    Key(c.key);
    EXPECT_EQ(c.calls, around_.calls);
  }
  // Ctrl with a digit binds the selection.
  around_.calls.clear();
  around_.ctrl = true;
  Key('6');
  EXPECT_EQ(std::vector<std::string>{"bind 5"}, around_.calls);
  // While the pointer is blocked only Tab works; while input is blocked
  // nothing does.
  around_.calls.clear();
  around_.opening_hold = true;
  // Enter is the key that gets dropped here; Tab and Escape both come through, in the order they
  // were pressed.
  Key(kVkEnter);
  Key(kVkTab);
  Key(kVkEscape);
  EXPECT_EQ((std::vector<std::string>{"page", "home 1000"}), around_.calls);
  around_.calls.clear();
  // The duel blocks input as a whole, so the two keys that passed during the hold now do nothing
  // either.
  around_.duel = true;
  Key(kVkTab);
  Key(kVkEscape);
  EXPECT_TRUE(around_.calls.empty());
}

TEST_F(BattlePresentationInputThresholds, WheelTogglesOnlyTowardTheOtherZoom) {
  struct Case {
    int32_t zoom, delta;
    bool toggles;
  };
  // A negative delta acts only at zoom 0 and a positive one only at zoom 1, the same directions as
  // Page Down and Page Up. Turning the wheel further the same way therefore does not flip the zoom
  // back.
  for (const Case& c : std::vector<Case>{{0, -1, true}, {1, 1, true}, {0, 1, false}, {1, -1, false}}) {
    SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " delta " << c.delta);
    world_->state().m_zoom = c.zoom;
    around_.calls.clear();
    Send(kViewEventWheel, 0, 0, kViewEventNoSender, c.delta);
    EXPECT_EQ(c.toggles, around_.calls == std::vector<std::string>{"zoom"});
  }
}

using BattlePresentationInputTouch = BattlePresentationInputFixture;

TEST_F(BattlePresentationInputTouch, PanThresholdAndEnds) {
  Send(kViewEventPan, 5, 5, kGestureBegin);
  EXPECT_FALSE(input_->pan_active);
  Send(kViewEventPan, 10, -10, 0);
  // The x deltas add up to 15 by now, yet the pan has not started, so that running total is not
  // what is compared with 10.
  EXPECT_FALSE(input_->pan_active) << "10 pixels is not more than 10";
  Send(kViewEventPan, 11, 0, 0);
  EXPECT_TRUE(input_->pan_active);
  // All three x deltas count, including those sent before the pan became active: -(5 + 10 + 11) =
  // -26.
  EXPECT_EQ(-26, input_->scroll_accum.x) << "the pan's deltas are taken off the scroll";
  Send(kViewEventPan, 0, 0, kGestureEnd);
  EXPECT_FALSE(input_->pan_active);
  EXPECT_TRUE(input_->pan_ended);
  // A release of a press that panned clicks nothing.
  own_[0]->m_ui_flags |= kUnitSelected;
  Send(kBattleEventLeftDown, 300, 300);
  Send(kViewEventPan, 20, 0, 0);
  Send(kViewEventPan, 0, 0, kGestureEnd);
  // The pan has already ended when the button comes up, so pan_active is false by then and cannot
  // be what suppresses the click.
  Send(kBattleEventLeftUp, 300, 300);
  EXPECT_EQ(0x1u, input_->pointer().SelectedMask());
}

TEST_F(BattlePresentationInputTouch, TwoFingersDeselectThenClickAtTheSecondPoint) {
  input_->Open(true);
  own_[0]->m_ui_flags |= kUnitSelected;
  // The double reports own_[1] as lying inside whatever rectangle is asked about, so it is the
  // unit that becomes pending.
  around_.in_rect = {own_[1]};
  ViewEvent e = Event(kViewEventTwoFingerTouch, 100, 100);
  e.m_x2 = 300;
  e.m_y2 = 250;
  input_->OnEvent(e);
  EXPECT_TRUE(input_->pointer_state().touch_active);
  EXPECT_EQ(0u, input_->pointer().SelectedMask()) << "every unit deselected";
  // The width is the distance between the two fingers, 300 - 100 = 200. A one-finger drag in touch
  // operation scrolls instead and gives no rectangle.
  EXPECT_EQ(200, input_->pointer_state().select_rect.w) << "a rectangle to the second point, touch or not";
  EXPECT_NE(0u, own_[1]->m_ui_flags & kUnitPending);
  e.m_id = kGestureEnd;
  input_->OnEvent(e);
  EXPECT_FALSE(input_->pointer_state().touch_active);
  EXPECT_EQ(0, input_->pointer_state().select_rect.w);
  EXPECT_EQ(0x2u, input_->pointer().SelectedMask()) << "the end clicks: the pending unit is selected";
}

TEST_F(BattlePresentationInputTouch, DragScrollsAndSelectsNothing) {
  input_->Open(true);
  // Both units would be caught if the drag made a rectangle, so an empty mask at the end shows
  // that it made none.
  around_.in_rect = {own_[0], own_[1]};
  Send(kBattleEventLeftDown, 400, 300);
  Send(kBattleEventMove, 420, 300);
  Send(kBattleEventMove, 450, 310);
  EXPECT_TRUE(input_->drag_scrolled);
  // The camera moves against the finger by the whole way from the press: 400 to 450 gives -50, and
  // 300 to 310 gives -10.
  EXPECT_EQ(-50, input_->scroll_accum.x);
  EXPECT_EQ(-10, input_->scroll_accum.y);
  EXPECT_EQ(0, input_->pointer_state().select_rect.w);
  Send(kBattleEventLeftUp, 450, 310);
  EXPECT_EQ(0u, input_->pointer().SelectedMask());
  EXPECT_FALSE(input_->drag_scrolled);
  // The scroll moves the camera, hides the command windows, and the timer
  // shows them after 8 frames.
  world_->state().m_frame_delta = 16;
  input_->UpdateEdgeScroll();
  EXPECT_EQ((std::vector<std::string>{"move -50,-10 1000", "windows off"}), around_.calls);
  EXPECT_EQ(2, input_->command_window_timer) << "set to 1 and counted in the same frame";
  around_.calls.clear();
  for (int i = 0; i < 5; ++i) input_->UpdateEdgeScroll();
  // The first update left 2 and each of the five since added 1; the windows stay hidden meanwhile.
  EXPECT_EQ(7, input_->command_window_timer);
  EXPECT_TRUE(around_.calls.empty());
  // While the opening plays it stays at 8.
  world_->state().m_state_flags |= 0x1;
  input_->UpdateEdgeScroll();
  input_->UpdateEdgeScroll();
  // The first of these two updates reaches 8 and the second holds it there. Only once the flag is
  // cleared does the next update show the windows and set the timer back to 0.
  EXPECT_EQ(8, input_->command_window_timer);
  EXPECT_TRUE(around_.calls.empty());
  world_->state().m_state_flags &= ~uint64_t{0x1};
  input_->UpdateEdgeScroll();
  EXPECT_EQ(0, input_->command_window_timer);
  EXPECT_EQ(std::vector<std::string>{"windows on"}, around_.calls);
}

using BattlePresentationInputEdgeScroll = BattlePresentationInputFixture;

TEST_F(BattlePresentationInputEdgeScroll, EdgesSpeedsAndTheTenPixelStart) {
  // d = (speed x 0.5 + 0.5) x frame delta, cut toward zero; the view is
  // 1280 x 720.
  struct Case {
    IntPoint cursor;
    int32_t speed, frame;
    IntPoint accum;
    bool moves;
  };
  // The edge bands are 4 pixels wide: x up to 3 or from 1276, y up to 3 or from 716. At speed 2
  // and 7 ms the step is 1.5 x 7 = 10.5, cut to 10, which is kept but does not move the camera; at
  // speed 0 and 23 ms it is 11.5, cut to 11, and the camera moves.
  const std::vector<Case> cases = {
      {{3, 360}, 0, 16, {-8, 0}, false},
      {{4, 360}, 0, 16, {0, 0}, false},
      {{1275, 360}, 0, 16, {0, 0}, false},
      {{1276, 360}, 0, 16, {8, 0}, false},
      {{640, 3}, 1, 16, {0, -16}, true},
      {{640, 716}, 1, 15, {0, 15}, true},
      {{3, 716}, 2, 7, {-10, 10}, false},
      {{3, 3}, 2, 8, {-12, -12}, true},
      {{1276, 3}, 0, 21, {10, -10}, false},
      {{1276, 3}, 0, 23, {11, -11}, true},
      // An unreadable cursor, (-1, -1), lies at no edge; one outside the
      // client area still does.
      {{-1, -1}, 2, 8, {0, 0}, false},
      {{-2, -1}, 2, 8, {-12, -12}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cursor.x << "," << c.cursor.y << " speed " << c.speed << " ms " << c.frame);
    // Opening again empties the scroll, since a case that does not move the camera leaves its
    // remainder there: the first leaves -8, and the second expects 0.
    input_->Open(false);
    around_.calls.clear();
    around_.cursor = c.cursor;
    world_->state().m_scroll_speed = c.speed;
    world_->state().m_frame_delta = c.frame;
    input_->UpdateEdgeScroll();
    if (c.moves) {
      ASSERT_EQ(1u, around_.calls.size());
      EXPECT_EQ("move " + std::to_string(c.accum.x) + "," + std::to_string(c.accum.y) + " 1000", around_.calls[0]);
      EXPECT_EQ(0, input_->scroll_accum.x);
    } else {
      EXPECT_TRUE(around_.calls.empty());
      EXPECT_EQ(c.accum.x, input_->scroll_accum.x);
      EXPECT_EQ(c.accum.y, input_->scroll_accum.y);
    }
  }
  // No edge scrolling in touch operation, while input is blocked or while
  // the window is inactive.
  for (int which = 0; which < 3; ++which) {
    input_->Open(which == 0);
    around_.cursor = {0, 0};
    world_->state().m_silent = which == 1 ? 1 : 0;
    around_.active = which != 2;
    input_->UpdateEdgeScroll();
    EXPECT_EQ(0, input_->scroll_accum.x) << which;
  }
}

using BattlePresentationInputCursor = BattlePresentationInputFixture;

TEST_F(BattlePresentationInputCursor, CursorTable) {
  own_[0]->m_ui_flags |= kUnitSelected;
  CBtlObjHeadQuarters* own_hq = GetHeadQuarters(0);
  CBtlObjHeadQuarters* enemy_hq = GetHeadQuarters(1);
  struct Case {
    const char* what;
    CUnitFormation* unit;
    IBtlFocusableObj* object;
    uint32_t cell;
    int cursor;
  };
  // A unit or object under the cursor is tried with cell flags of 0, and the cells with neither,
  // so each row tests one source alone. The two headquarters cells differ: the enemy's shows 5,
  // the own one 0.
  const std::vector<Case> cases = {
      {"own headquarters", nullptr, own_hq, 0, 4},
      {"enemy unit", enemy_, nullptr, 0, 1},
      {"enemy headquarters", nullptr, enemy_hq, 0, 3},
      {"impassable cell", nullptr, nullptr, CELLF_IMPASSABLE, 5},
      {"barrier cell", nullptr, nullptr, CELLF_BARRIER, 5},
      {"enemy headquarters cell", nullptr, nullptr, CELLF_HQ1, 5},
      {"own headquarters cell", nullptr, nullptr, CELLF_HQ0, 0},
      {"open ground", nullptr, nullptr, CELLF_OPEN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Under(c.unit);
    around_.object = c.object;
    around_.cell_flags = c.cell;
    input_->UpdateCursorAndHover();
    EXPECT_EQ(c.cursor, around_.cursors.back());
  }
  // An own unit leaves the cursor as it was.
  Under(nullptr);
  around_.object = enemy_hq;
  // Puts cursor 3 in place first. The own unit then stands on an impassable cell, which alone
  // would give 5, so a 3 afterwards shows that the cell was not consulted.
  input_->UpdateCursorAndHover();
  Under(own_[1]);
  around_.object = nullptr;
  around_.cell_flags = CELLF_IMPASSABLE;
  input_->UpdateCursorAndHover();
  EXPECT_EQ(3, around_.cursors.back());
  // No selection, no commander, or the cursor outside: 0.
  Under(nullptr);
  own_[0]->m_ui_flags &= ~kUnitSelected;
  // The cell is still impassable, so 0 instead of 5 comes from the missing selection.
  input_->UpdateCursorAndHover();
  EXPECT_EQ(0, around_.cursors.back());
  own_[0]->m_ui_flags |= kUnitSelected;
  // An x of 0 already counts as outside for the cursor shape, even with a unit selected again.
  around_.cursor = {0, 300};
  input_->UpdateCursorAndHover();
  EXPECT_EQ(0, around_.cursors.back());
}

TEST(BattlePresentationInputRouteArrows, VolleysFollowTheRoute) {
  // Cells in a row to the right, then one diagonal step down-left, a jump
  // of two cells diagonally (passed over), and a long straight step up.
  const CellPos path[] = {{10, 10}, {11, 10}, {12, 10}, {11, 11}, {13, 13}, {13, 9}};
  constexpr int n = sizeof(path) / sizeof(path[0]);
  BtlTerrainCell cells[n] = {};
  BtlPathNode nodes[n];
  for (int i = 0; i < n; ++i) {
    cells[i].m_x = path[i].x;
    cells[i].m_y = path[i].y;
    nodes[i].m_cell = &cells[i];
    if (i > 0) nodes[i].m_prev = &nodes[i - 1];
    if (i + 1 < n) nodes[i].m_next = &nodes[i + 1];
  }
  const std::vector<RouteArrow> arrows = RouteArrowsFrom(&nodes[0]);
  ASSERT_EQ(4u, arrows.size());
  EXPECT_EQ(11, arrows[0].effect_set);
  EXPECT_EQ(50, arrows[0].speed);
  EXPECT_EQ(cells[0].center().x, arrows[0].from.x);
  EXPECT_EQ(cells[1].center().x, arrows[0].to.x);
  EXPECT_EQ(11, arrows[1].effect_set);
  EXPECT_EQ(14, arrows[2].effect_set) << "down and left";
  EXPECT_EQ(70, arrows[2].speed) << "diagonal";
  EXPECT_EQ(9, arrows[3].effect_set) << "straight up, clamped";
  EXPECT_EQ(50, arrows[3].speed);
  // From the current cell on.
  EXPECT_EQ(2u, RouteArrowsFrom(&nodes[2]).size());
}

TEST(BattlePresentationInputRouteArrows, AtMostThirtyTwo) {
  constexpr int n = 40;
  BtlTerrainCell cells[n] = {};
  BtlPathNode nodes[n];
  for (int i = 0; i < n; ++i) {
    cells[i].m_x = i;
    nodes[i].m_cell = &cells[i];
    // Only the forward links are set, as the walk needs no more. Forty nodes make 39 steps, so the
    // limit of 32 is what cuts the list.
    if (i + 1 < n) nodes[i].m_next = &nodes[i + 1];
  }
  EXPECT_EQ(32u, RouteArrowsFrom(&nodes[0]).size());
}

using BattlePresentationInputRouteVolley = BattlePresentationInputFixture;

TEST_F(BattlePresentationInputRouteVolley, OnceASecondForOneSelectedUnit) {
  BtlTerrainCell cells[2] = {};
  cells[0].m_x = 20;
  cells[1].m_x = 21;
  BtlPathNode nodes[2];
  nodes[0].m_cell = &cells[0];
  nodes[1].m_cell = &cells[1];
  nodes[0].m_next = &nodes[1];
  own_[0]->m_route.m_current = &nodes[0];
  own_[0]->m_ui_flags |= kUnitSelected;
  input_->ShootRouteArrows(999);
  EXPECT_TRUE(around_.arrows.empty()) << "more than 999 ms";
  // The timer adds up across calls: 999 + 1 = 1000 is past 999, so the volley goes out and the
  // timer starts again from 0.
  input_->ShootRouteArrows(1);
  ASSERT_EQ(1u, around_.arrows.size());
  EXPECT_EQ(11, around_.arrows[0].effect_set);
  EXPECT_EQ(0, input_->arrow_timer);
  // Two selected units: none, and the timer runs on.
  own_[1]->m_ui_flags |= kUnitSelected;
  input_->ShootRouteArrows(1500);
  // The one arrow is still that of the first volley.
  EXPECT_EQ(1u, around_.arrows.size());
  EXPECT_EQ(1500, input_->arrow_timer);
  // The nodes live on this test's stack while the unit belongs to the fixture, so the route must
  // let go of them before the test returns.
  own_[0]->m_route.m_current = nullptr;
}

TEST(BattlePresentationInputPauseMarker, BlinkAndFrame) {
  EXPECT_EQ(127, PauseMarkerOpacity(0));
  // 250 x 256 / 1000 is 64, so the opacity is 191 a quarter of the way through. It climbs to 255
  // at 500 ms and falls back the same way, repeating every 1000 ms.
  EXPECT_EQ(127 + 250 * 256 / 1000, PauseMarkerOpacity(250));
  EXPECT_EQ(255, PauseMarkerOpacity(500));
  EXPECT_EQ(127 + 250 * 256 / 1000, PauseMarkerOpacity(750));
  EXPECT_EQ(127, PauseMarkerOpacity(1000));
  // The frame's edges: 1 x (h + 1) at x and x + w, (w + 1) x 1 at y and
  // y + h, moved by the map origin.
  IntRect e[4];
  // The origin moves the corner to (10 - 5, 20 + 7) = (5, 27), so the far edges lie at x 35 and y
  // 67. The extra pixel in each length, 41 and 31, closes the corner at (35, 67).
  SelectionFrameEdges({10, 20, 30, 40}, {-5, 7}, e);
  EXPECT_EQ((IntRect{5, 27, 1, 41}), e[0]);
  EXPECT_EQ((IntRect{35, 27, 1, 41}), e[1]);
  EXPECT_EQ((IntRect{5, 27, 31, 1}), e[2]);
  EXPECT_EQ((IntRect{5, 67, 31, 1}), e[3]);
}

}  // namespace
}  // namespace battle
