// A recording double of the scene around the battle input: told in each
// test what lies where, it records what the input asked of it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "battle/presentation/input/battle_input.h"
#include "battle/units/unit_formation.h"

namespace battle::test {

// The scene around the pointer, told in each test what lies where.
class FakeAround final : public InputSurroundings {
 public:
  // Either source is enough to block: `blocked` set to true wins even when `input` would let the
  // pointer through.
  bool PointerBlocked() override { return blocked || (input != nullptr && input->IsPointerInputBlocked()); }
  // The input whose blocking rules the pointer follows (null: `blocked`).
  BattleInput* input = nullptr;
  bool ShiftHeld() override { return shift; }
  bool CtrlHeld() override { return ctrl; }
  IntPoint MapOrigin() override { return origin; }
  IntSize ViewSize() override { return {1280, 720}; }
  // The point is ignored: the answer is the unit's entry in `keys`, and a unit with no entry, or
  // with entry 0, counts as missed. `unit` must not be null, since its flags are written either
  // way.
  uint32_t HitUnitAt(CUnitFormation* unit, IntPoint, bool) override {
    const auto it = keys.find(unit);
    const uint32_t key = it != keys.end() ? it->second : 0;
    // A miss clears kUnitHit as well as a hit setting it, so no mark survives from an earlier
    // call; the other flag bits stay as they were.
    unit->m_ui_flags = key != 0 ? unit->m_ui_flags | kUnitHit : unit->m_ui_flags & ~kUnitHit;
    return key;
  }
  bool HitUnitRect(CUnitFormation* unit, const IntRect& r) override {
    // Recorded before the answer is known, so misses are listed too, with one entry per unit asked
    // about rather than per rectangle drawn.
    rects.push_back(r);
    const bool hit = in_rect.count(unit) != 0;
    unit->m_ui_flags = hit ? unit->m_ui_flags | kUnitHit : unit->m_ui_flags & ~kUnitHit;
    return hit;
  }
  bool OnMiniMap(IntPoint p) override {
    // The right and lower edges are outside: with minimap {10, 20, 100, 50}, x 10 to 109 and y 20
    // to 69 are inside. A width of 0, the default, puts every point off the minimap.
    return minimap.w > 0 && p.x >= minimap.x && p.x < minimap.x + minimap.w && p.y >= minimap.y &&
           p.y < minimap.y + minimap.h;
  }
  IntRect minimap{0, 0, 0, 0};
  void UpdateObjectHover(IntPoint) override {}
  // Forgets the object the test set, so a later ObjectUnderCursor gives null until the test sets
  // it again.
  void ClearObjectHover() override { object = nullptr; }
  IBtlFocusableObj* ObjectUnderCursor() override { return object; }
  void ObjectsInRect(const IntRect&, std::vector<IBtlFocusableObj*>* out) override { *out = objects_in_rect; }
  // A unit without an entry in `leaders` is off screen, and `out` is then left untouched.
  bool LeaderOnScreen(const CUnitFormation& unit, IntPoint* out) override {
    const auto it = leaders.find(&unit);
    if (it == leaders.end()) return false;
    *out = it->second;
    return true;
  }
  FieldPos ScreenToField(IntPoint) override { return field_point; }
  void KeepPanelVisible(CUnitFormation* unit) override { kept.push_back(unit); }
  void PlaySound(int id) override { sounds.push_back(id); }

  // InputSurroundings.
  bool WindowActive() override { return active; }
  bool LeftButtonDown() override { return left_down; }
  IntPoint Cursor() override { return cursor; }
  bool PointerOverScene() override { return over_scene; }
  bool DirectionsQueued() override { return queued; }
  bool DuelInProgress() override { return duel; }
  bool OpeningHold() override { return opening_hold; }
  void ToggleZoom() override { calls.push_back("zoom"); }
  void CameraToHeadquarters(int32_t ms) override { calls.push_back("home " + std::to_string(ms)); }
  // For example, d {-5, 0} over 200 ms is logged as "move -5,0 200". `camera_moving` does not
  // change; the test sets it.
  void CameraMoveBy(IntPoint d, int32_t ms) override {
    calls.push_back("move " + std::to_string(d.x) + "," + std::to_string(d.y) + " " + std::to_string(ms));
  }
  bool CameraMoving() override { return camera_moving; }
  void TogglePause() override { calls.push_back("pause"); }
  void SetSpeedLevel(int32_t level) override { calls.push_back("speed " + std::to_string(level)); }
  void SelectNextPage() override { calls.push_back("page"); }
  void HandleEnterKey() override { calls.push_back("enter"); }
  void BindSelectionToKey(int n) override { calls.push_back("bind " + std::to_string(n)); }
  void PressUnitKey(int n) override { calls.push_back("unit " + std::to_string(n)); }
  void FocusUnitOfKey(int n) override { calls.push_back("focus " + std::to_string(n)); }
  void HideMiniMap() override { calls.push_back("hide minimap"); }
  bool MiniMapDragging() override { return minimap_dragging; }
  void ClearMiniMapDrag() override {}
  // Plain scaling that ignores where `minimap` lies: {12, 7} gives {120, 70}.
  IntPoint MiniMapToMap(IntPoint p) override { return {p.x * 10, p.y * 10}; }
  void UpdateCommandWindowVisibility(bool show) override { calls.push_back(show ? "windows on" : "windows off"); }
  int32_t UnitDragSlot() override { return drag_slot; }
  bool UnitDragEnded() override { return drag_ended; }
  void MoveDragSprite(IntPoint) override { calls.push_back("drag sprite"); }
  // Only logged: `drag_slot` and `drag_ended` keep their values, so the drag still looks under way
  // until the test changes them.
  void EndUnitDragWithoutDrop() override { calls.push_back("drag end"); }
  void UpdatePartTints() override {}
  uint32_t CellFlagsAt(FieldPos) override { return cell_flags; }
  void SetCursor(int c) override { cursors.push_back(c); }
  int LaunchRouteArrow(const RouteArrow& a) override {
    arrows.push_back(a);
    return 1;
  }
  // Time stands still between calls; a test that needs it to pass moves `now` itself.
  uint32_t NowMs() override { return now; }

  bool active = true;
  bool left_down = false;
  IntPoint cursor{640, 360};
  bool over_scene = true;
  bool queued = false;
  bool duel = false;
  bool opening_hold = false;
  bool camera_moving = false;
  bool minimap_dragging = false;
  int32_t drag_slot = -1;
  bool drag_ended = false;
  uint32_t cell_flags = 0;
  uint32_t now = 1000;
  // One log shared by the camera, key, window and drag calls, so their order against each other
  // can be checked. Cursors, arrows, sounds, rectangles and kept units go to lists of their own,
  // which hold no order relative to this one.
  std::vector<std::string> calls;
  std::vector<int> cursors;
  std::vector<RouteArrow> arrows;

  bool blocked = false;
  bool shift = false;
  bool ctrl = false;
  IntPoint origin{0, 0};
  std::map<const CUnitFormation*, uint32_t> keys;
  std::set<const CUnitFormation*> in_rect;
  std::vector<IntRect> rects;
  IBtlFocusableObj* object = nullptr;
  std::vector<IBtlFocusableObj*> objects_in_rect;
  std::map<const CUnitFormation*, IntPoint> leaders;
  FieldPos field_point;
  std::vector<CUnitFormation*> kept;
  std::vector<int> sounds;
};

}  // namespace battle::test
