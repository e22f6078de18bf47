// The battle input in the program: the battle scene as the input's
// surroundings, the selection frame's four line sprites, the pause marker,
// the scene window's input slots and the battle map's press hook.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "battle/presentation/hud/hud_window_base.h"
#include "battle/presentation/input/battle_input.h"
#include "battle/ui_slot.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/window.h"

struct RoutedInput;

namespace battle {

class BattleScene;
class BattleWorld;

inline constexpr uint32_t kSelectionFrameZ = 0x10000;
inline constexpr uint32_t kPauseMarkerZ = 0x10000;
inline constexpr int kPauseMarkerPart = 2128;

// The function window's results.
inline constexpr int kFunctionAbort = 1;
inline constexpr int kFunctionQuit = 2;
inline constexpr int kFunctionDisplay = 4;

class SceneInput final : public InputSurroundings {
 public:
  explicit SceneInput(BattleScene* scene) : scene_(scene) {}
  ~SceneInput() override;
  SceneInput(const SceneInput&) = delete;
  SceneInput& operator=(const SceneInput&) = delete;

  // The battle opens: the operation type, the opening's hold, the selection
  // frame's lines and the hidden pause marker; 0 when a sprite cannot be
  // made (what was made is released).
  int Open(BattleWorld* world, bool touch_input, hvgl::IMemoryAllocator* allocator);
  void Close();
  bool is_open() const { return world_ != nullptr; }

  // The frame's work at the scene's frame points.
  void OnFramePoint(int point);
  // The scene window's events and the battle map's forwarded presses.
  int OnEvent(const ViewEvent& event);
  void ForwardPress(int kind, const RoutedInput& input);

  // The pause marker: on or off (the pause requested), and its sprite
  // hidden or shown again around a question.
  void SetPauseMarkerShown(bool shown);
  void UpdatePauseMarker();
  void DrawSelectionFrame();
  // Every zoom-dependent part switched to the other zoom.
  void ToggleZoom() override;

  // The battle's function window run modally: its result, and for
  // kFunctionDisplay the mode it chose. The HUD sets it; without one the
  // function menu does nothing (logged).
  using FunctionWindow = std::function<int(ChosenDisplayMode* mode)>;
  void SetFunctionWindow(FunctionWindow window) { function_window_ = std::move(window); }
  // The function menu, the pause marker hidden meanwhile: kFunctionAbort
  // ends the battle's frame loop (and clears a set battle hold flag),
  // kFunctionQuit asks the game to close, kFunctionDisplay applies the
  // chosen mode and runs the settings dialog, which while it chooses a mode
  // stores and applies it and runs again; then the menu opens again.
  void RunFunctionMenu();

  // The open battle's input (null while none is open).
  BattleInput* input() { return input_.get(); }
  const COrvexSprite& frame_line(int i) const { return lines_[i & 3]; }
  const COrvexSprite& pause_marker() const { return marker_; }

  // ---- PointerSurroundings.
  bool PointerBlocked() override { return input_ == nullptr || input_->IsPointerInputBlocked(); }
  bool ShiftHeld() override;
  bool CtrlHeld() override;
  IntPoint MapOrigin() override;
  IntSize ViewSize() override;
  uint32_t HitUnitAt(CUnitFormation* unit, IntPoint screen, bool outside_minimap) override;
  bool HitUnitRect(CUnitFormation* unit, const IntRect& screen) override;
  // The point lies on the shown mini-map window's picture.
  bool OnMiniMap(IntPoint screen) override;
  void UpdateObjectHover(IntPoint screen) override;
  void ClearObjectHover() override;
  IBtlFocusableObj* ObjectUnderCursor() override;
  void ObjectsInRect(const IntRect& screen, std::vector<IBtlFocusableObj*>* out) override;
  bool LeaderOnScreen(const CUnitFormation& unit, IntPoint* out) override;
  FieldPos ScreenToField(IntPoint screen) override;
  void KeepPanelVisible(CUnitFormation* unit) override;
  void PlaySound(int id) override;
  // ---- InputSurroundings.
  bool WindowActive() override;
  bool LeftButtonDown() override;
  IntPoint Cursor() override;
  bool PointerOverScene() override;
  bool DirectionsQueued() override;
  bool DuelInProgress() override;
  bool OpeningHold() override;
  void CameraToHeadquarters(int32_t ms) override;
  void CameraMoveBy(IntPoint delta, int32_t ms) override;
  bool CameraMoving() override;
  void TogglePause() override;
  void SetSpeedLevel(int32_t level) override;
  // The keys reach the player's command window (nothing before the HUD's
  // windows open); Enter also fires the secret plan.
  void SelectNextPage() override;
  void HandleEnterKey() override;
  void BindSelectionToKey(int n) override;
  void PressUnitKey(int n) override;
  void FocusUnitOfKey(int n) override;
  // The mini-map window and the unit focus window hidden, the mini-map's
  // press let go; a press that started on the mini-map's picture drags
  // the camera, and a point on the picture stands for the map picture's
  // pixel under it.
  void HideMiniMap() override;
  bool MiniMapDragging() override;
  void ClearMiniMapDrag() override;
  IntPoint MiniMapToMap(IntPoint screen) override;
  // Both command windows shown (unless the opening holds them) or hidden.
  void UpdateCommandWindowVisibility(bool show) override;
  int32_t UnitDragSlot() override;
  bool UnitDragEnded() override;
  void MoveDragSprite(IntPoint cursor) override;
  void EndUnitDragWithoutDrop() override;

  // The unit-card drag the HUD's cards start: the pressed card of the
  // player's command window is picked up (its portrait follows the
  // cursor), and dropped where the pointer lets go (the cursor, else the
  // drag's last point).
  void BeginUnitDrag(CBtlDruggableButton* button);
  void EndUnitDrag(CBtlDruggableButton* button);
  // The HUD's drag sprite, which shows the picked-up portrait.
  const COrvexSprite& drag_sprite() const;
  // The rectangle-selection frame's lines hidden.
  void HideSelectionFrame();
  // A press on the scene window ends the last drag's "just dropped" mark.
  void ClearDragEnded();
  void UpdatePartTints() override;
  uint32_t CellFlagsAt(FieldPos at) override;
  void SetCursor(int cursor) override;
  int LaunchRouteArrow(const RouteArrow& arrow) override;
  uint32_t NowMs() override;

 private:
  void ReleaseSprites();
  // The display's mode changed: applied, and the scene and map take the
  // new size.
  void ChangeDisplay(const ChosenDisplayMode& mode);
  // The HUD's windows at their anchors on a screen of `size`, the pause
  // marker in its middle.
  void LayoutHud(IntSize size);
  void HideDragSprite();

  // The HUD's drag calls, handed to this input.
  class CardDrag final : public HudScene {
   public:
    explicit CardDrag(SceneInput* input) : input_(input) {}
    void BeginUnitDrag(CBtlDruggableButton* button) override { input_->BeginUnitDrag(button); }
    void MoveDragSprite(const RoutedInput& input) override;
    void EndUnitDrag(CBtlDruggableButton* button) override { input_->EndUnitDrag(button); }
    void HideSelectionFrame() override { input_->HideSelectionFrame(); }

   private:
    SceneInput* input_;
  };

  BattleScene* scene_;
  CardDrag card_drag_{this};
  IntPoint drag_at_{-1, -1};
  BattleWorld* world_ = nullptr;
  std::unique_ptr<BattleInput> input_;
  COrvexSurface horizontal_;
  COrvexSurface vertical_;
  COrvexSprite lines_[4];
  COrvexSprite marker_;
  bool marker_on_ = false;
  bool marker_held_ = false;
  bool touch_registered_ = false;
  FunctionWindow function_window_;
};

// The scene window: the full-screen view under the HUD windows whose mouse
// slots turn window messages into the battle's pointer events (23..26)
// and whose event slot is the battle input's dispatcher.
class BattleSceneWindow final : public CWindow {
 public:
  explicit BattleSceneWindow(SceneInput* input) : input_(input) {}
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  void OnRButtonUp(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;

 private:
  void SendBattleEvent(int32_t type, const RoutedInput& input);
  SceneInput* input_;
};

// The hook `InstallBattlePresentation` installs: a forwarded move or
// release of a press that started on the map reaches the pointer of the
// current world's scene.
void ForwardBattleMapPressToScene(int kind, const RoutedInput& input);

}  // namespace battle
