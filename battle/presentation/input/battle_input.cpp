/*
 * Turns view events and per-frame polling into selection, orders, camera movement and cursor
 * shape. OnEvent sorts events into key, pan, touch and pointer handlers; these leave their
 * findings in shared flags and in scroll_accum, which UpdateEdgeScroll later hands to the camera.
 * Press, move and release belong together: the press stores an anchor in map coordinates, a move
 * measures the drag from it, and the release clicks only if no scroll or pan came between.
 * FollowUpPointerInput supplies the moves and releases for which no event came. Picking and
 * ordering are left to pointer_, and everything else on screen is reached through around_.
 */
#include "battle/presentation/input/battle_input.h"

#include <algorithm>
#include <cstdlib>

#include "battle/field/field_objects.h"
#include "battle/field/path_search.h"
#include "battle/field/terrain_grid.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "graphics/view/view_event.h"
#include "ui/widgets/ui_trace.h"

namespace battle {

namespace {

// The route arrows' effect sets by step, [dy + 1][dx + 1]; -1 for no step.
constexpr int32_t kArrowSets[3][3] = {{8, 9, 10}, {7, -1, 11}, {14, 13, 12}};
// Diagonal arrows fly 1.4 times as fast, about the ratio of a square's diagonal to its side, so
// both kinds need about the same time for a step between square cells.
constexpr int32_t kDiagonalArrowSpeed = 70;
constexpr int32_t kStraightArrowSpeed = 50;

// The state flag the opening direction holds while it plays.
constexpr uint64_t kStateFlagOpening = 0x1;

// Reduces a step to its direction, so that adding 1 gives an index of 0 to 2 into kArrowSets.
int32_t Clamp1(int32_t v) { return std::clamp(v, -1, 1); }

// With the UI trace on, one "battle ordered <type>" line for each command
// of a local side that the pointer's click or order left in either store
// while it lived.
class OrderTrace {
 public:
  // Remembers both stores' write positions; the destructor reports what was added since. It must
  // therefore be created before the pointer call and leave scope after it. Without the trace
  // world_ stays null and both ends do nothing.
  explicit OrderTrace(const BattleState& state) : state_(state) {
    world_ = IsUiTraceOn() ? CurrentWorldOrNull() : nullptr;
    if (world_ == nullptr) return;
    for (int side = 0; side < 2; ++side) {
      delayed_[side] = world_->delayed_commands().m_write[side];
      immediate_[side] = world_->immediate_commands().m_write[side];
    }
  }
  ~OrderTrace() {
    if (world_ == nullptr) return;
    for (int side = 0; side < 2; ++side) {
      if (!IsSideLocal(state_, side)) continue;
      TraceNew(world_->delayed_commands(), side, delayed_[side]);
      TraceNew(world_->immediate_commands(), side, immediate_[side]);
    }
  }
  OrderTrace(const OrderTrace&) = delete;
  OrderTrace& operator=(const OrderTrace&) = delete;

 private:
  // With a remembered position of 3 and a write position of 5, entries 3 and 4 are reported; if
  // the position has gone back, none are.
  static void TraceNew(const BtlCommandStore& store, int side, int32_t from) {
    if (store.m_ring[side] == nullptr) return;
    for (int32_t i = std::max(from, 0); i < store.m_write[side]; ++i)
      TraceBattle("ordered", store.m_ring[side][i].m_type);
  }

  const BattleState& state_;
  BattleWorld* world_ = nullptr;
  int32_t delayed_[2] = {0, 0};
  int32_t immediate_[2] = {0, 0};
};

}  // namespace

// Makes one arrow for each usable pair of neighbouring nodes, from cell centre to cell centre, up
// to kMaxRouteArrows. A pair with a missing cell is skipped and the walk goes on.
std::vector<RouteArrow> RouteArrowsFrom(const BtlPathNode* current) {
  std::vector<RouteArrow> out;
  for (const BtlPathNode* n = current; n != nullptr && n->m_next != nullptr; n = n->m_next) {
    if (static_cast<int>(out.size()) >= kMaxRouteArrows) break;
    const BtlTerrainCell* a = n->m_cell;
    const BtlTerrainCell* b = n->m_next->m_cell;
    if (a == nullptr || b == nullptr) continue;
    const int32_t dx = b->m_x - a->m_x;
    const int32_t dy = b->m_y - a->m_y;
    // A step that is more than one cell in both directions.
    if (static_cast<int64_t>(dx) * dx * dy * dy > 1) continue;
    // Straight steps of any length pass the check above, so they are clamped: dx 5, dy 0 reads row
    // 1, column 2, which is set 11. A step of dx 2, dy 1 has the product 4 and was skipped. Two
    // nodes on one cell give -1.
    const int32_t set = kArrowSets[Clamp1(dy) + 1][Clamp1(dx) + 1];
    if (set < 0) continue;
    const bool diagonal = dx != 0 && dy != 0;
    out.push_back({a->center(), b->center(), diagonal ? kDiagonalArrowSpeed : kStraightArrowSpeed, set});
  }
  return out;
}

// Speed 0 moves half a pixel per millisecond and each level adds another half: at 16 ms, level 0
// gives 8 pixels and level 2 gives 24. The fraction is cut off.
int32_t EdgeScrollStep(int32_t scroll_speed, int32_t frame_ms) {
  return static_cast<int32_t>((static_cast<float>(scroll_speed) * 0.5f + 0.5f) * static_cast<float>(frame_ms));
}

// A triangle wave with a period of one second: 127 at 0, 191 at 250, 255 at 500, and 191 again at
// 750.
int32_t PauseMarkerOpacity(int32_t t) {
  // The second remainder brings negative times into range as well: -250 becomes 750.
  t = ((t % 1000) + 1000) % 1000;
  return 127 + (t < 500 ? t : 1000 - t) * 256 / 1000;
}

// Left, right, top and bottom strips, one pixel thick. The extra pixel of length closes the
// corner: for x 10 and width 30 the right strip stands at 40, and the top strip covers 10 to 40.
void SelectionFrameEdges(const IntRect& r, IntPoint o, IntRect out[4]) {
  out[0] = {r.x + o.x, r.y + o.y, 1, r.h + 1};
  out[1] = {r.x + r.w + o.x, r.y + o.y, 1, r.h + 1};
  out[2] = {r.x + o.x, r.y + o.y, r.w + 1, 1};
  out[3] = {r.x + o.x, r.y + r.h + o.y, r.w + 1, 1};
}

// Starts from a clean state, so no press, pan or click of an earlier battle carries over.
// clicked_before_ is needed beside the null object, because a first click on empty ground also has
// a null object and would otherwise match it.
void BattleInput::Open(bool touch_input) {
  pointer_state_ = PointerState{};
  pointer_state_.touch_input = touch_input;
  pressed = drag_scrolled = pan_active = pan_ended = input_hold = false;
  last_cursor = scroll_accum = {0, 0};
  touch_points[0] = touch_points[1] = {0, 0};
  command_window_timer = 0;
  arrow_timer = 0;
  cursor = kCursorNormal;
  auto_pause_saved_ = false;
  last_click_ms_ = 0;
  last_click_object_ = nullptr;
  clicked_before_ = false;
}

bool BattleInput::IsInputBlocked() {
  return state_->m_direction_playing != 0 || around_->DirectionsQueued() || state_->m_silent != 0 ||
         around_->DuelInProgress() || !around_->WindowActive() || input_hold;
}

// The stricter test: it also holds during the opening and without a commander. HandleKey asks it
// before keys that act on units, while OnEvent itself asks only IsInputBlocked.
bool BattleInput::IsPointerInputBlocked() {
  return IsInputBlocked() || around_->OpeningHold() || state_->m_commander_code == -1;
}

bool BattleInput::AnySelected() const { return pointer_.SelectedMask() != 0; }

// Returns 1 for an event it handles, even if nothing came of it, and 0 for an unknown type or
// while input is blocked.
int BattleInput::OnEvent(const ViewEvent& e) {
  if (IsInputBlocked()) return 0;
  const IntPoint at{e.m_x, e.m_y};
  switch (e.m_type) {
    case kViewEventWheel:
      // ToggleZoom has no direction, so the current zoom decides whether the wheel may call it;
      // turning further the same way does nothing. Page Up and Page Down use the same test.
      if ((e.m_value < 0 && state_->m_zoom == 0) || (e.m_value > 0 && state_->m_zoom == 1)) around_->ToggleZoom();
      return 1;
    case kViewEventKeyDown:
      switch (e.m_id) {
        case kVkEscape:
        case kVkH:
          around_->CameraToHeadquarters(1000);
          break;
        case kVkSpace:
          if (state_->m_battle_mode == 0) around_->TogglePause();
          break;
        case kVkPageUp:
          if (state_->m_zoom == 1) around_->ToggleZoom();
          break;
        case kVkPageDown:
          if (state_->m_zoom == 0) around_->ToggleZoom();
          break;
        case kVkAdd:
        case kVkSubtract:
          if (state_->m_battle_mode == 0) around_->SetSpeedLevel(state_->m_speed + (e.m_id == kVkAdd ? 1 : -1));
          break;
        default:
          HandleKey(e.m_id);
          break;
      }
      return 1;
    case kViewEventPan:
      if (around_->MiniMapDragging()) return 1;
      // Subtracted, so the view moves against the gesture and the map seems to follow the finger.
      scroll_accum.x -= e.m_x;
      scroll_accum.y -= e.m_y;
      // A begin or end mark closes a running pan, and pan_ended then keeps the release from
      // counting as a click until the next press clears it. Small movements still scroll, but do
      // not start a pan.
      if ((e.m_id & (kGestureBegin | kGestureEnd)) != 0) {
        if (pan_active) pan_ended = true;
        pan_active = false;
      } else if (std::abs(e.m_x) > kPanStartPixels || std::abs(e.m_y) > kPanStartPixels) {
        pan_active = true;
        pan_ended = false;
      }
      return 1;
    // The two fingers span a selection box, rebuilt from nothing on each event, which is why all
    // units are deselected first. While touch_active is set, single-pointer presses and releases
    // are ignored and moves only update last_cursor.
    case kViewEventTwoFingerTouch: {
      for (KeyedListNode* n = units_->GetAllList() != nullptr ? units_->GetAllList()->m_head.m_next : nullptr;
           n != nullptr; n = n->m_next)
        static_cast<CUnitFormation*>(n->m_ptr)->m_ui_flags &= ~kUnitSelected;
      const IntPoint second{e.m_x2, e.m_y2};
      if ((e.m_id & kGestureEnd) != 0) {
        pointer_.ClickAt(second);
        pointer_state_.select_rect = {0, 0, 0, 0};
        pointer_state_.touch_active = false;
        return 1;
      }
      pointer_state_.touch_active = true;
      touch_points[0] = at;
      touch_points[1] = second;
      const IntPoint origin = around_->MapOrigin();
      // Stored relative to the map's origin, so the anchor stays on the same ground when the view
      // scrolls.
      pointer_state_.press_point = {at.x - origin.x, at.y - origin.y};
      pointer_.HoverAt(at);
      pointer_.DragSelect(second, 1);
      return 1;
    }
    case kBattleEventMove:
      OnPointerMove(at);
      return 1;
    case kBattleEventLeftDown:
      OnPointerPress(at);
      return 1;
    case kBattleEventLeftUp:
      // The click comes first, so a double click widens the selection after the single click has
      // done its work.
      OnPointerRelease(at);
      IsDoubleClickSelect();
      return 1;
    case kBattleEventRightUp:
      OnRightRelease(at);
      return 1;
    default:
      return 0;
  }
}

// Tab comes before the block test, so pages can still be changed while unit keys are refused. Keys
// 1 to 6 and F1 to F6 become slots 0 to 5: '3' gives 2.
void BattleInput::HandleKey(int key) {
  if (key == kVkTab) {
    around_->SelectNextPage();
    return;
  }
  if (IsPointerInputBlocked()) return;
  if (key == kVkEnter) {
    around_->HandleEnterKey();
  } else if (key >= '1' && key <= '6') {
    if (around_->CtrlHeld()) {
      around_->BindSelectionToKey(key - '1');
    } else {
      around_->PressUnitKey(key - '1');
    }
  } else if (key >= kVkF1 && key < kVkF1 + 6) {
    around_->FocusUnitOfKey(key - kVkF1);
  }
}

// A drag counts once it is further from the press point than the threshold, compared as squares in
// 64 bits. A unit being dragged takes the move for itself.
void BattleInput::OnPointerMove(IntPoint at) {
  around_->UpdatePartTints();
  if (!pointer_state_.touch_active) {
    if (around_->UnitDragSlot() != -1) {
      around_->MoveDragSprite(at);
      return;
    }
    const IntPoint origin = around_->MapOrigin();
    const int32_t dx = at.x - origin.x - pointer_state_.press_point.x;
    const int32_t dy = at.y - origin.y - pointer_state_.press_point.y;
    if (!pan_active && !pan_ended && !around_->MiniMapDragging() &&
        static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy > kDragThresholdSquared) {
      // On touch, a drag without Shift pushes the map: a finger going 5 pixels left adds 5 to the
      // scroll.
      if (pressed && !around_->ShiftHeld() && pointer_state_.touch_input) {
        drag_scrolled = true;
        scroll_accum.x += last_cursor.x - at.x;
        scroll_accum.y += last_cursor.y - at.y;
      }
      pointer_.DragSelect(at, pressed ? 1 : 0);
    }
  }
  last_cursor = at;
}

void BattleInput::OnPointerPress(IntPoint at) {
  around_->UpdatePartTints();
  last_cursor = at;
  if (pointer_state_.touch_active) return;
  pan_ended = false;
  pressed = true;
  const IntPoint origin = around_->MapOrigin();
  pointer_state_.press_point = {at.x - origin.x, at.y - origin.y};
  if (!around_->OnMiniMap(at)) pointer_.HoverAt(at);
}

void BattleInput::OnPointerRelease(IntPoint at) {
  // Makes a second release harmless, so the event and FollowUpPointerInput cannot both click for
  // one press.
  if (!pressed || pointer_state_.touch_active) return;
  if (pan_ended && pan_active && drag_scrolled) return;
  pressed = false;
  around_->ClearMiniMapDrag();
  if (!drag_scrolled && !pan_active && !pan_ended) {
    const OrderTrace trace(*state_);
    pointer_.ClickAt(at);
  }
  drag_scrolled = false;
  // Cleared only after ClickAt has run.
  pointer_state_.select_rect = {0, 0, 0, 0};
}

void BattleInput::OnRightRelease(IntPoint at) {
  // During the opening hold a right click puts the mini map away and gives no order.
  if (around_->OpeningHold()) {
    around_->HideMiniMap();
    around_->PlaySound(kDeselectSound);
    return;
  }
  if (!around_->OnMiniMap(at)) {
    const OrderTrace trace(*state_);
    pointer_.CommandAt(at);
  }
}

bool BattleInput::IsDoubleClickSelect() {
  const IBtlFocusableObj* under = pointer_.GetHoveredObject();
  const uint32_t now = around_->NowMs();
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const bool twice = clicked_before_ && under == last_click_object_ && now - last_click_ms_ <= kDoubleClickMs;
  last_click_ms_ = now;
  last_click_object_ = under;
  clicked_before_ = true;
  if (twice) pointer_.SelectUnitsOnScreen();
  return twice;
}

// Pauses while something is selected and afterwards restores the earlier state. A battle that was
// running runs again, and one that was already paused stays paused.
void BattleInput::UpdateAutoPause() {
  if (state_->m_auto_pause == 0 || state_->m_battle_mode != 0) return;
  if (AnySelected()) {
    // Saved once per selection; saving again later would record the automatic pause as the state
    // to return to.
    if (!auto_pause_saved_) {
      state_->m_auto_pause_saved = state_->m_paused;
      auto_pause_saved_ = true;
    }
    // A pending request counts as a pause, so repeated calls do not toggle it back.
    if (state_->m_paused == 0 && state_->m_pause_requested == 0) around_->TogglePause();
    return;
  }
  if (!auto_pause_saved_) return;
  auto_pause_saved_ = false;
  // A pause in force goes back to what it was; a request stays.
  if (state_->m_paused != 0 && state_->m_auto_pause_saved == 0) around_->TogglePause();
}

void BattleInput::UpdateEdgeScroll() {
  if (IsInputBlocked()) return;
  const bool active = around_->WindowActive();
  const bool touch = pointer_state_.touch_input;
  const IntPoint c = around_->Cursor();
  // (-1, -1) is a cursor that could not be read: at no edge.
  const bool readable = c.x != -1 || c.y != -1;
  if (active && !touch && readable) {
    const IntSize view = around_->ViewSize();
    const int32_t d = EdgeScrollStep(state_->m_scroll_speed, state_->m_frame_delta);
    if (c.x < kEdgeScrollBorder) scroll_accum.x -= d;
    if (c.x >= view.w - kEdgeScrollBorder) scroll_accum.x += d;
    if (c.y < kEdgeScrollBorder) scroll_accum.y -= d;
    if (c.y >= view.h - kEdgeScrollBorder) scroll_accum.y += d;
  }
  // Scrolling from edges, drags and pans gathers until it passes kScrollStartPixels, then goes to
  // the camera in one move. A unit being dragged holds it back.
  if (active && around_->UnitDragSlot() == -1 &&
      (std::abs(scroll_accum.x) > kScrollStartPixels || std::abs(scroll_accum.y) > kScrollStartPixels) &&
      (!touch || !around_->UnitDragEnded())) {
    around_->CameraMoveBy(scroll_accum, 1000);
    scroll_accum = {0, 0};
    if (touch) {
      // On touch the command windows make way for the scroll. Each further scroll restarts the
      // count at 1, so they return only after the map has rested for a while.
      around_->UpdateCommandWindowVisibility(false);
      command_window_timer = 1;
    }
  }
  if (touch && command_window_timer != 0) {
    if (command_window_timer < kCommandWindowFrames) ++command_window_timer;
    if (command_window_timer >= kCommandWindowFrames) {
      if ((state_->m_state_flags & kStateFlagOpening) != 0) {
        // The count waits at its limit, so the windows come back on the first call after the
        // opening ends.
        command_window_timer = kCommandWindowFrames;
      } else {
        around_->UpdateCommandWindowVisibility(true);
        command_window_timer = 0;
      }
    }
  }
}

void BattleInput::FollowUpPointerInput() {
  const IntPoint c = around_->Cursor();
  // A moving camera shifts the map under a still cursor, so the drag has to be measured again.
  if (around_->CameraMoving()) OnPointerMove(c);
  const bool left_up = !around_->LeftButtonDown() || !around_->WindowActive();
  // Covers a button let go where no event arrived, or a window that lost focus during a press.
  if (left_up && !pan_ended && pressed) {
    OnPointerRelease(c);
    around_->ClearMiniMapDrag();
  }
  if (around_->UnitDragSlot() != -1 && !around_->LeftButtonDown()) {
    around_->EndUnitDragWithoutDrop();
    scroll_accum = {0, 0};
    pan_ended = pan_active = false;
  }
}

// Reads the hovered object from pointer_, so the hover must be updated first. An own object other
// than the headquarters keeps the current cursor, and open ground is judged by its cell flags.
int BattleInput::CursorFor(IntPoint point) {
  if (state_->m_commander_code == -1 || !AnySelected()) return kCursorNormal;
  const int player = GetPlayerSide(*state_);
  if (const IBtlFocusableObj* obj = pointer_.GetHoveredObject(); obj != nullptr) {
    const int kind = obj->GetKind();
    if (obj->GetSide() == player) return kind == kKindHeadQuarters ? kCursorOwnHeadquarters : cursor;
    switch (kind) {
      case kKindUnit:
        return kCursorEnemyUnit;
      case kKindHeadQuarters:
        return kCursorEnemyHeadquarters;
      case kKindGate:
        return kCursorEnemyGate;
      default:
        return kCursorNormal;
    }
  }
  const uint32_t flags = around_->CellFlagsAt(around_->ScreenToField(point));
  const uint32_t enemy_hq = player == 1 ? CELLF_HQ0 : CELLF_HQ1;
  return (flags & (CELLF_IMPASSABLE | CELLF_BARRIER | enemy_hq)) != 0 ? kCursorBlocked : kCursorNormal;
}

void BattleInput::UpdateCursorAndHover() {
  const IntPoint c = around_->Cursor();
  const IntSize view = around_->ViewSize();
  // Leaves out the outermost pixels: in a view 800 wide, x 1 to 798 counts. An unreadable cursor
  // at (-1, -1) is outside as well.
  const bool inside = view.w > 0 && view.h > 0 && c.x > 0 && c.x < view.w - 1 && c.y > 0 && c.y < view.h - 1;
  const bool on_minimap = inside && around_->OnMiniMap(c);
  if (!inside || !(around_->PointerOverScene() || on_minimap)) {
    pointer_.ClearPointerHover();
    cursor = kCursorNormal;
    around_->SetCursor(cursor);
    return;
  }
  IntPoint point = c;
  if (on_minimap) {
    const IntPoint map = around_->MiniMapToMap(c);
    const IntPoint origin = around_->MapOrigin();
    // Adding the origin turns the map point back into a screen point, so hover and cursor treat
    // the mini map like the scene: map x 500 with origin -300 gives 200.
    point = {map.x + origin.x, map.y + origin.y};
  }
  pointer_.UpdatePointerHover(point);
  cursor = CursorFor(point);
  around_->SetCursor(cursor);
}

void BattleInput::ShootRouteArrows(int32_t frame_ms) {
  arrow_timer += frame_ms;
  if (arrow_timer <= kRouteArrowPeriodMs) return;
  // Without exactly one unit the timer is not reset, so arrows start at once when a single unit is
  // selected. Clearing the lowest bit tests this: 0100 leaves 0, while 0110 leaves 0100.
  const uint32_t mask = pointer_.SelectedMask();
  // Exactly one selected unit.
  if (mask == 0 || (mask & (mask - 1)) != 0) return;
  arrow_timer = 0;
  // The position of the single set bit is the unit's slot: a mask of 8 gives 3. The loop ends
  // because the mask is not 0.
  int slot = 0;
  while ((mask >> slot & 1u) == 0) ++slot;
  const CUnitFormation* unit = units_->GetUnit(slot);
  if (unit == nullptr) return;
  for (const RouteArrow& a : RouteArrowsFrom(unit->m_route.m_current)) around_->LaunchRouteArrow(a);
}

}  // namespace battle
