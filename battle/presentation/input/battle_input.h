// The battle's input: how the scene window's mouse, touch and key events
// become unit selections, orders and view changes, when they are ignored,
// and the pointer's work of every frame (edge scrolling, the cursor and the
// hover, a selected unit's route arrows, the selection frame and the pause
// marker's blink). The battle changes only through the orders the unit
// pointer issues as battle commands and, offline in mode 0, the pause and
// the speed.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/field/geometry.h"
#include "battle/presentation/input/unit_pointer.h"
#include "graphics/blit_interface/geometry.h"

struct ViewEvent;

namespace battle {

struct BtlPathNode;

// Battle pointer events the scene window's slots deliver.
inline constexpr int32_t kBattleEventMove = 23;
inline constexpr int32_t kBattleEventLeftDown = 24;
inline constexpr int32_t kBattleEventLeftUp = 25;
inline constexpr int32_t kBattleEventRightUp = 26;

// Gesture flags of pan and two-finger events.
inline constexpr int32_t kGestureBegin = 0x1;
inline constexpr int32_t kGestureEnd = 0x4;

// Virtual keys the battle reads.
inline constexpr int kVkTab = 9;
inline constexpr int kVkEnter = 13;
inline constexpr int kVkShift = 16;
inline constexpr int kVkControl = 17;
inline constexpr int kVkEscape = 27;
inline constexpr int kVkSpace = 32;
inline constexpr int kVkPageUp = 33;
inline constexpr int kVkPageDown = 34;
inline constexpr int kVkH = 72;
inline constexpr int kVkAdd = 107;
inline constexpr int kVkSubtract = 109;
inline constexpr int kVkF1 = 112;

// The battle cursors.
enum BattleCursor : int {
  kCursorNormal = 0,
  kCursorEnemyUnit = 1,
  kCursorEnemyGate = 2,
  kCursorEnemyHeadquarters = 3,
  kCursorOwnHeadquarters = 4,
  kCursorBlocked = 5,
};

// A press that moved this far (squared) starts a rectangle.
inline constexpr int32_t kDragThresholdSquared = 64;
inline constexpr int32_t kDoubleClickMs = 300;
inline constexpr int32_t kEdgeScrollBorder = 4;
inline constexpr int32_t kScrollStartPixels = 10;
inline constexpr int32_t kPanStartPixels = 10;
inline constexpr int32_t kCommandWindowFrames = 8;
inline constexpr int32_t kRouteArrowPeriodMs = 999;
inline constexpr int kMaxRouteArrows = 32;

// One arrow of a route volley: from a route cell's centre to the next one's.
struct RouteArrow {
  FieldPos from;
  FieldPos to;
  int32_t speed = 0;
  int32_t effect_set = 0;
};
// The volley along a route from its current cell on: steps that jump more
// than one cell diagonally are passed over; at most 32 arrows.
std::vector<RouteArrow> RouteArrowsFrom(const BtlPathNode* current);

// The edge-scroll distance of a frame at a scroll speed.
int32_t EdgeScrollStep(int32_t scroll_speed, int32_t frame_ms);
// The pause marker's opacity at t ms into its second.
int32_t PauseMarkerOpacity(int32_t t);
// The selection frame's four edges on screen (left, right, top, bottom)
// for a rectangle relative to the map origin.
void SelectionFrameEdges(const IntRect& rect, IntPoint origin, IntRect out[4]);

// What the input asks of the scene besides the pointer's surroundings.
class InputSurroundings : public PointerSurroundings {
 public:
  // The game window is active.
  virtual bool WindowActive() = 0;
  virtual bool LeftButtonDown() = 0;
  // The cursor in client coordinates, (-1, -1) when unreadable.
  virtual IntPoint Cursor() = 0;
  // The pointer is over the scene window rather than a HUD window.
  virtual bool PointerOverScene() = 0;
  // Anything that holds input besides the battle state: a direction
  // queued, a duel's screen, a modal sprite.
  virtual bool DirectionsQueued() = 0;
  virtual bool DuelInProgress() = 0;
  virtual bool OpeningHold() = 0;
  // The view.
  virtual void ToggleZoom() = 0;
  virtual void CameraToHeadquarters(int32_t ms) = 0;
  virtual void CameraMoveBy(IntPoint delta, int32_t ms) = 0;
  virtual bool CameraMoving() = 0;
  // Mode 0's pause and speed.
  virtual void TogglePause() = 0;
  virtual void SetSpeedLevel(int32_t level) = 0;
  // The HUD.
  virtual void SelectNextPage() = 0;
  virtual void HandleEnterKey() = 0;
  virtual void BindSelectionToKey(int n) = 0;
  virtual void PressUnitKey(int n) = 0;
  virtual void FocusUnitOfKey(int n) = 0;
  virtual void HideMiniMap() = 0;
  virtual bool MiniMapDragging() = 0;
  virtual void ClearMiniMapDrag() = 0;
  // The map point a mini-map point stands for, relative to the map origin.
  virtual IntPoint MiniMapToMap(IntPoint screen) = 0;
  virtual void UpdateCommandWindowVisibility(bool show) = 0;
  virtual int32_t UnitDragSlot() = 0;
  virtual bool UnitDragEnded() = 0;
  virtual void MoveDragSprite(IntPoint cursor) = 0;
  virtual void EndUnitDragWithoutDrop() = 0;
  // The field objects' part tints follow the hover.
  virtual void UpdatePartTints() = 0;
  // The terrain cell's flags under a field position.
  virtual uint32_t CellFlagsAt(FieldPos at) = 0;
  virtual void SetCursor(int cursor) = 0;
  virtual int LaunchRouteArrow(const RouteArrow& arrow) = 0;
  // The world's clock.
  virtual uint32_t NowMs() = 0;
};

class BattleInput {
 public:
  BattleInput(CUnitManager* units, BattleState* state, InputSurroundings* around)
      : units_(units), state_(state), around_(around), pointer_(units, state, &pointer_state_, around) {}

  // A battle opens: the operation type (touch: click-to-order) and a clean
  // pointer.
  void Open(bool touch_input);
  void Close() { Open(false); }

  // The scene window's event slot; 1 when handled.
  int OnEvent(const ViewEvent& event);
  void OnPointerMove(IntPoint at);
  void OnPointerPress(IntPoint at);
  void OnPointerRelease(IntPoint at);
  void OnRightRelease(IntPoint at);

  // Frame work.
  void UpdateAutoPause();
  void UpdateEdgeScroll();
  void FollowUpPointerInput();
  void UpdateCursorAndHover();
  void ShootRouteArrows(int32_t frame_ms);

  bool IsInputBlocked();
  bool IsPointerInputBlocked();
  bool IsDoubleClickSelect();

  UnitPointer& pointer() { return pointer_; }
  PointerState& pointer_state() { return pointer_state_; }
  // The input's fields (tests and the HUD read them).
  bool pressed = false;
  bool drag_scrolled = false;
  IntPoint last_cursor{0, 0};
  IntPoint scroll_accum{0, 0};
  bool pan_active = false;
  bool pan_ended = false;
  IntPoint touch_points[2] = {};
  int32_t command_window_timer = 0;
  bool input_hold = false;
  int32_t arrow_timer = 0;
  int cursor = kCursorNormal;

 private:
  void HandleKey(int key);
  int CursorFor(IntPoint point);
  bool AnySelected() const;

  CUnitManager* units_;
  BattleState* state_;
  InputSurroundings* around_;
  PointerState pointer_state_;
  UnitPointer pointer_;
  bool auto_pause_saved_ = false;
  uint32_t last_click_ms_ = 0;
  const IBtlFocusableObj* last_click_object_ = nullptr;
  bool clicked_before_ = false;
};

}  // namespace battle
