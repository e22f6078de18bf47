/*
 * Turns pointer gestures into per-unit display bits and, on a click or command, into orders for
 * the selected units. Hovering and dragging mark units pending without selecting them; ClickAt
 * later promotes the pending units, so a release commits what the earlier gestures marked. The
 * focused unit and the selection rectangle live in the shared PointerState. FocusAt sets the focus
 * that hover, click and on-screen selection then read, so it has to run before them.
 */
#include "battle/presentation/input/unit_pointer.h"

#include <algorithm>
#include <cstdlib>

#include "battle/field/field_objects.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"

namespace battle {

namespace {

CUnitFormation* AsUnit(const KeyedListNode* n) { return static_cast<CUnitFormation*>(n->m_ptr); }

// Calls f for every unit of a list, in the list's order.
template <class F>
void ForEachUnit(const CKeyedList* list, F&& f) {
  // A null list counts as empty. The next link is read after f returns, so f must not free the
  // node it was called for.
  if (list == nullptr) return;
  for (KeyedListNode* n = list->m_head.m_next; n != nullptr; n = n->m_next) f(AsUnit(n));
}

IntRect Normalised(IntPoint a, IntPoint b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// A drag along a single row or column has zero height or width and does not count as a rectangle.
bool HasRect(const IntRect& r) { return r.w > 0 && r.h > 0; }

}  // namespace

bool UnitPointer::MayPick(const CUnitFormation* u) const {
  return u != nullptr && (u->m_ui_flags & kUnitSelectable) != 0 && (u->m_flags & (kUnitBroken | kUnitOut)) == 0;
}

uint32_t UnitPointer::SelectedMask() const {
  uint32_t mask = 0;
  ForEachUnit(units_->GetAllList(), [&](CUnitFormation* u) {
    // Slot 5 sets bit 0x20; slots 32 apart would share a bit, so the mask identifies units only
    // while slots stay below 32.
    if ((u->m_ui_flags & kUnitSelected) != 0) mask |= 1u << (u->m_slot & 31);
  });
  return mask;
}

IBtlFocusableObj* UnitPointer::GetHoveredObject() {
  if (pointer_->focused_unit != nullptr) return pointer_->focused_unit;
  return around_->ObjectUnderCursor();
}

void UnitPointer::PendCampUnits(int side, bool skip_selected) {
  ForEachUnit(units_->GetSideList(side), [&](CUnitFormation* u) {
    if (u->TopOrder() != kOrderInCamp || !MayPick(u)) return;
    // Hovering passes over units already selected, while a drag marks them too, because a release
    // without Ctrl clears the selection and only pending units get it back.
    if (skip_selected && (u->m_ui_flags & kUnitSelected) != 0) return;
    u->m_ui_flags |= kUnitPending;
  });
}

void UnitPointer::DeselectAll() {
  ForEachUnit(units_->GetAllList(), [](CUnitFormation* u) { u->m_ui_flags &= ~kUnitSelected; });
}

void UnitPointer::HoverAt(IntPoint screen) {
  if (around_->PointerBlocked()) return;
  // The focus and the object hover must be refreshed for this point first, since GetHoveredObject
  // reads their result.
  UpdatePointerHover(screen);
  IBtlFocusableObj* under = GetHoveredObject();
  if (under == nullptr) return;
  CUnitFormation* focused = pointer_->focused_unit;
  if (under == focused) {
    if (MayPick(focused) && (focused->m_ui_flags & kUnitSelected) == 0) {
      focused->m_ui_flags |= kUnitPending;
      around_->KeepPanelVisible(focused);
    }
    return;
  }
  if (under->GetKind() != kKindHeadQuarters) return;
  const int side = under->GetSide();
  if (side == 0 || side == 1) PendCampUnits(side, true);
}

void UnitPointer::DragSelect(IntPoint screen, int select) {
  if (around_->PointerBlocked()) return;
  // The old pending marks are remembered before they are cleared, so that below only units newly
  // entering the rectangle get their panel kept visible. The clearing happens even when `select`
  // is 0.
  uint32_t was_pending = 0;
  for (int side = 0; side < 2; ++side) {
    if (!IsSideLocal(*state_, side)) continue;
    ForEachUnit(units_->GetSideList(side), [&](CUnitFormation* u) {
      if ((u->m_ui_flags & kUnitPending) != 0) was_pending |= 1u << (u->m_slot & 31);
      u->m_ui_flags &= ~kUnitPending;
    });
  }
  const bool rectangle = around_->ShiftHeld() || !pointer_->touch_input || pointer_->touch_active;
  if (select == 0 || !rectangle) {
    pointer_->select_rect = {0, 0, 0, 0};
    return;
  }
  const IntPoint origin = around_->MapOrigin();
  // Both corners are relative to the map, so the rectangle stays on the same ground when the map
  // scrolls. With origin (-50, -20), press point (100, 80) and cursor (30, 40), the corner is (80,
  // 60), the rectangle {80, 60, 20, 20} and its screen form {30, 40, 20, 20}.
  pointer_->select_rect = Normalised(pointer_->press_point, {screen.x - origin.x, screen.y - origin.y});
  const IntRect& r = pointer_->select_rect;
  const IntRect on_screen{r.x + origin.x, r.y + origin.y, r.w, r.h};
  for (int side = 0; side < 2; ++side) {
    if (!IsSideLocal(*state_, side)) continue;
    ForEachUnit(units_->GetSideList(side), [&](CUnitFormation* u) {
      // The result is read from the unit's hit bit, which this call refreshes, so it must come
      // before the test.
      around_->HitUnitRect(u, on_screen);
      if ((u->m_ui_flags & kUnitHit) == 0 || !MayPick(u)) return;
      u->m_ui_flags |= kUnitPending;
      if ((was_pending >> (u->m_slot & 31) & 1u) == 0) around_->KeepPanelVisible(u);
    });
  }
  std::vector<IBtlFocusableObj*> objects;
  around_->ObjectsInRect(on_screen, &objects);
  for (IBtlFocusableObj* obj : objects) {
    if (obj == nullptr || obj->GetKind() != kKindHeadQuarters) continue;
    const int side = obj->GetSide();
    if ((side == 0 || side == 1) && IsSideLocal(*state_, side)) PendCampUnits(side, false);
  }
}

void UnitPointer::ClickAt(IntPoint screen) {
  if (around_->PointerBlocked()) return;
  const uint32_t before = SelectedMask();
  // The unit under the cursor counts only when it is the focused unit.
  CUnitFormation* unit = GetHoveredObject() == pointer_->focused_unit ? pointer_->focused_unit : nullptr;
  if (!MayPick(unit)) unit = nullptr;
  const bool ctrl = around_->CtrlHeld();
  // In touch operation without Shift or a held two-finger touch, a click on no pickable unit
  // orders the selection instead of clearing it. Otherwise the click only selects.
  if (pointer_->touch_input && !around_->ShiftHeld() && !pointer_->touch_active) {
    if (unit != nullptr) {
      const bool was_selected = (unit->m_ui_flags & kUnitSelected) != 0;
      if (!ctrl) DeselectAll();
      if (ctrl && was_selected) {
        unit->m_ui_flags &= ~kUnitSelected;
      } else {
        unit->m_ui_flags |= kUnitPending;
      }
    } else {
      pointer_->click_position = around_->ScreenToField(screen);
      for (int side = 0; side < 2; ++side)
        if (IsSideLocal(*state_, side))
          units_->OrderSelectedUnits(pointer_->click_position, side, ctrl, GetHoveredObject());
    }
  } else {
    if (unit != nullptr) {
      if (ctrl && (unit->m_ui_flags & kUnitSelected) != 0) {
        unit->m_ui_flags &= ~kUnitSelected;
      } else {
        unit->m_ui_flags |= kUnitPending;
      }
    }
    // Clearing after the unit was marked is harmless, as DeselectAll leaves pending bits alone.
    // Without Ctrl the pending units thus replace the selection; with Ctrl they join it.
    if (!ctrl) DeselectAll();
  }
  ForEachUnit(units_->GetAllList(), [](CUnitFormation* u) {
    if ((u->m_ui_flags & kUnitPending) == 0 || (u->m_flags & kUnitBroken) != 0) return;
    u->m_ui_flags = (u->m_ui_flags & ~kUnitPending) | kUnitSelected;
  });
  const uint32_t after = SelectedMask();
  if (after == before) return;
  units_->StopUnitsWithWaypoints();
  // Any newly selected unit gives the select sound: going from mask 0b011 to 0b110 adds 0b100,
  // while 0b011 to 0b001 only removes and gives the deselect sound.
  around_->PlaySound(before == 0 || (after & ~before) != 0 ? kSelectSound : kDeselectSound);
}

void UnitPointer::SelectUnitsOnScreen() {
  if (around_->PointerBlocked()) return;
  CUnitFormation* focused = pointer_->focused_unit;
  // Works only from a focused unit of a local side; otherwise the present selection stays
  // untouched.
  if (focused == nullptr || GetHoveredObject() != focused || !IsSideLocal(*state_, focused->GetSide())) return;
  DeselectAll();
  const IntSize view = around_->ViewSize();
  ForEachUnit(units_->GetAllList(), [&](CUnitFormation* u) {
    IntPoint at;
    if (!MayPick(u) || !around_->LeaderOnScreen(*u, &at)) return;
    // Strictly inside the view: the outermost rows and columns do not count.
    if (at.x > 0 && at.x < view.w - 1 && at.y > 0 && at.y < view.h - 1) u->m_ui_flags |= kUnitSelected;
  });
  around_->PlaySound(kSelectSound);
}

void UnitPointer::CommandAt(IntPoint screen) {
  if (around_->PointerBlocked()) return;
  if (!pointer_->touch_input) {
    pointer_->click_position = around_->ScreenToField(screen);
    const bool ctrl = around_->CtrlHeld();
    for (int side = 0; side < 2; ++side)
      if (IsSideLocal(*state_, side))
        units_->OrderSelectedUnits(pointer_->click_position, side, ctrl, GetHoveredObject());
    return;
  }
  // Records whether anything was selected, so that clearing an empty selection stays silent.
  bool any = false;
  for (int side = 0; side < 2; ++side) {
    if (!IsSideLocal(*state_, side)) continue;
    ForEachUnit(units_->GetSideList(side), [&](CUnitFormation* u) {
      any = any || (u->m_ui_flags & kUnitSelected) != 0;
      u->m_ui_flags &= ~kUnitSelected;
    });
  }
  if (any) around_->PlaySound(kDeselectSound);
}

void UnitPointer::FocusAt(IntPoint screen) {
  if (around_->PointerBlocked()) return;
  // Kept before the focus is cleared, so the panel is refreshed only when the focus moves to a
  // different unit.
  CUnitFormation* previous = pointer_->focused_unit;
  ClearFocus();
  const bool outside_minimap = !around_->OnMiniMap(screen);
  CUnitFormation* best = nullptr;
  uint32_t best_key = 0;
  ForEachUnit(units_->GetAllList(), [&](CUnitFormation* u) {
    // Old focus and target bits are dropped from every listed unit, hit or not, so no highlight
    // outlives a move to empty ground. The new target can be marked only after this loop, which
    // would otherwise wipe it.
    u->m_ui_flags &= ~kUnitFocused;
    u->m_flags &= ~kUnitFocusTarget;
    const uint32_t key = around_->HitUnitAt(u, screen, outside_minimap);
    if ((u->m_ui_flags & kUnitHit) == 0) return;
    // The largest key; the first of equal keys stays.
    if (best == nullptr || key > best_key) {
      best = u;
      best_key = key;
    }
  });
  // While a selection rectangle is open no unit takes the focus, and GetHoveredObject falls back
  // to the field objects.
  if (best == nullptr || HasRect(pointer_->select_rect)) return;
  pointer_->focused_unit = best;
  best->m_ui_flags |= kUnitFocused;
  IBtlFocusableObj* target = best->m_orders.Top().target;
  pointer_->focus_target = target;
  // The kind check guards the cast: a target that is not a unit is stored but gets no highlight
  // bit.
  if (target != nullptr && target->GetKind() == kKindUnit)
    static_cast<CUnitFormation*>(target)->m_flags |= kUnitFocusTarget;
  if (best != previous) around_->KeepPanelVisible(best);
}

void UnitPointer::ClearFocus() {
  // Drops only the shared pointers; the units' own focus bits are cleared in FocusAt's loop.
  pointer_->focused_unit = nullptr;
  pointer_->focus_target = nullptr;
}

void UnitPointer::UpdatePointerHover(IntPoint screen) {
  FocusAt(screen);
  around_->UpdateObjectHover(screen);
}

void UnitPointer::ClearPointerHover() {
  ClearFocus();
  around_->ClearObjectHover();
}

}  // namespace battle
