// The unit manager's pointer half: hover, drag selection, clicks, the
// screen's selection, focus and right-click orders. Everything here writes
// only display state (the units' pending, selected and focused bits, the
// focus-target highlight, the pointer's focus fields and the selection
// frame); a change to the battle leaves only as battle commands, through the
// manager's orders.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/field/geometry.h"
#include "graphics/blit_interface/geometry.h"

namespace battle {

class CUnitFormation;
class CUnitManager;
class IBtlFocusableObj;
struct BattleState;

// m_ui_flags bits the pointer reads and writes.
inline constexpr uint32_t kUnitSelectable = 0x1;
inline constexpr uint32_t kUnitHit = 0x2;
inline constexpr uint32_t kUnitFocused = 0x4;
inline constexpr uint32_t kUnitPending = 0x8;
inline constexpr uint32_t kUnitSelected = 0x10;
// m_flags: the focused unit's target is highlighted.
inline constexpr uint32_t kUnitFocusTarget = 0x10000;

// The battle sounds of a selection.
inline constexpr int kSelectSound = 1;
inline constexpr int kDeselectSound = 3;

// The pointer's state kept by the battle input (local to this machine).
struct PointerState {
  // The press point, relative to the map's screen origin.
  IntPoint press_point{0, 0};
  // The pending drag-selection rectangle relative to the map's screen
  // origin; all 0 when there is none.
  IntRect select_rect{0, 0, 0, 0};
  // 1: touch operation (click-to-order on).
  bool touch_input = false;
  // A two-finger touch is held (it selects by rectangle in touch
  // operation).
  bool touch_active = false;
  // The unit under the cursor and the goal object of its current order.
  CUnitFormation* focused_unit = nullptr;
  IBtlFocusableObj* focus_target = nullptr;
  // The last clicked map point as a field position.
  FieldPos click_position;
};

// What the pointer operations ask of the scene around them.
class PointerSurroundings {
 public:
  virtual ~PointerSurroundings() = default;
  // The pointer operations stop while this holds (input blocked, the
  // opening's hold, or no commander).
  virtual bool PointerBlocked() = 0;
  virtual bool ShiftHeld() = 0;
  virtual bool CtrlHeld() = 0;
  // The map picture's screen origin.
  virtual IntPoint MapOrigin() = 0;
  virtual IntSize ViewSize() = 0;
  // A unit's hit key at a screen point (0: missed; its hit bit set or
  // cleared); `outside_minimap` asks for its panel too.
  virtual uint32_t HitUnitAt(CUnitFormation* unit, IntPoint screen, bool outside_minimap) = 0;
  // Whether the unit's panel or figures meet a screen rectangle (its hit
  // bit set or cleared).
  virtual bool HitUnitRect(CUnitFormation* unit, const IntRect& screen) = 0;
  virtual bool OnMiniMap(IntPoint screen) = 0;
  // The field objects' hover follows a screen point; the field object under
  // the cursor.
  virtual void UpdateObjectHover(IntPoint screen) = 0;
  virtual void ClearObjectHover() = 0;
  virtual IBtlFocusableObj* ObjectUnderCursor() = 0;
  // The field objects whose parts meet a screen rectangle.
  virtual void ObjectsInRect(const IntRect& screen, std::vector<IBtlFocusableObj*>* out) = 0;
  // The leader's screen position; false when the unit has none.
  virtual bool LeaderOnScreen(const CUnitFormation& unit, IntPoint* out) = 0;
  virtual FieldPos ScreenToField(IntPoint screen) = 0;
  // The unit's overhead panel stays shown a while.
  virtual void KeepPanelVisible(CUnitFormation* unit) = 0;
  virtual void PlaySound(int id) = 0;
};

class UnitPointer {
 public:
  UnitPointer(CUnitManager* units, BattleState* state, PointerState* pointer, PointerSurroundings* around)
      : units_(units), state_(state), pointer_(pointer), around_(around) {}

  // The object under the cursor: the focused unit when there is one, else
  // the field object under the cursor.
  IBtlFocusableObj* GetHoveredObject();

  // The hover follows the point (focus, then the field objects); a focused
  // unit that may be selected becomes pending, and so do the camp units
  // under a hovered headquarters.
  void HoverAt(IntPoint screen);
  // The rectangle from the press point to the point selects (pending) the
  // units and camp units it meets; `select` 0 only drops the rectangle.
  void DragSelect(IntPoint screen, int select);
  // A release: the focused unit is picked or dropped, or (click-to-order)
  // the selection is ordered to the point; pending units become selected.
  void ClickAt(IntPoint screen);
  // Every selectable unit whose leader is on screen is selected.
  void SelectUnitsOnScreen();
  // A right click: the selection ordered to the point (with Ctrl: a
  // waypoint); with click-to-order, every unit deselected.
  void CommandAt(IntPoint screen);
  // The unit under the point (the largest hit key, the first on ties)
  // focused, and its order's target highlighted.
  void FocusAt(IntPoint screen);
  void ClearFocus();

  // The point and the hover (FocusAt, then the field objects), and their
  // clearing.
  void UpdatePointerHover(IntPoint screen);
  void ClearPointerHover();

  // The selected units' slot mask.
  uint32_t SelectedMask() const;

 private:
  bool MayPick(const CUnitFormation* u) const;
  void PendCampUnits(int side, bool skip_selected);
  void DeselectAll();

  CUnitManager* units_;
  BattleState* state_;
  PointerState* pointer_;
  PointerSurroundings* around_;
};

}  // namespace battle
