// The battle HUD's window base and buttons: the small windows that float
// over the battlefield (the command windows, the delegation menu, the totals
// and the mini-map) share one base, `CBtlMoveWindow`, kept in z order by the
// scene's `HudWindowStack`; their image buttons own their six state
// surfaces (`CBtlButton`), caption buttons keep theirs (`CBtlStrButton`),
// and the unit cards are buttons that can be dragged (`CBtlDruggableButton`).
//
// The battlefield under the HUD keeps working: a press that started on the
// field goes on to the field while the pointer crosses a HUD window, and a
// press that reaches a window outside its own rectangle goes to the field.
// The windows and buttons reach the scene through `HudScene`, installed by
// the battle scene while its HUD is open; without one nothing happens.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/view/view.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"

struct RoutedInput;

namespace battle {

class CBtlDruggableButton;

// ---- Layout constants.
inline constexpr uint32_t kHudWindowFlags = kViewVisible | kViewEnabled | kViewBubble;  // 0x13
inline constexpr int32_t kHudWindowZ = 1280;
inline constexpr int32_t kHudWindowZStep = 256;
inline constexpr int kHudWindowSlots = 5;

// What the HUD asks of the battle scene. Every call does nothing by default
// (no scene: no field, no mini-map, no drag).
class HudScene {
 public:
  virtual ~HudScene() = default;
  // The view every HUD window is a child of (null: none).
  virtual CView* HudParent() { return nullptr; }
  // A left press that reached a HUD window outside its rectangle.
  virtual void OnFieldLButtonDown(const RoutedInput& /*input*/) {}
  // The mini-map window's pressed and map-drag flags, cleared by any left
  // release over a HUD window.
  virtual void ClearMiniMapPress() {}
  virtual bool IsMiniMapShown() { return false; }
  virtual void HideMiniMap() {}
  // The unit-card drag: the dragged card's slot (-1 while none is dragged).
  virtual void BeginUnitDrag(CBtlDruggableButton* /*button*/) {}
  virtual void MoveDragSprite(const RoutedInput& /*input*/) {}
  virtual void EndUnitDrag(CBtlDruggableButton* /*button*/) {}
  virtual int32_t drag_slot() const { return -1; }
  virtual void ResetDragState() {}
  // The field's rectangle-selection frame taken off the screen.
  virtual void HideSelectionFrame() {}
  // The command windows' shared click memory (null: no double click).
  virtual struct CardClickMemory* card_clicks() { return nullptr; }
  // The camera's move of `kind` to the unit in `unit_slot` over `ms`.
  virtual void MoveCameraToUnit(int32_t /*unit_slot*/, int32_t /*kind*/, uint32_t /*ms*/) {}
  // The picture of a unit's card in its side's command window (the tactic
  // banners show it); null when there is none.
  virtual COrvexSurface* GetUnitCard(int32_t /*unit_slot*/) { return nullptr; }
};

// Installs the scene the HUD talks to (null: the do-nothing one); returns
// the one it replaces.
HudScene* SetHudScene(HudScene* scene);
HudScene& CurrentHudScene();

// The base of the HUD windows: a view (visible, enabled, bubbling) whose
// sprite shows one image part, hit only where that picture is opaque.
class CBtlMoveWindow : public CView {
 public:
  CBtlMoveWindow();
  ~CBtlMoveWindow() override;

  // Looks the part up, makes the scene's HUD view the parent at the
  // position with the part's size (z 1280), makes the sprite over the
  // part, turns on the pixel hit test and registers the window with
  // `stack`. 1 when registered; 0 (nothing registered) when the part is
  // missing, the sprite cannot be made or the stack is full.
  int Create(int32_t part, IntPoint position, hvgl::IMemoryAllocator* allocator, class HudWindowStack* stack);
  // Disables the window, gives its sprite back and leaves the scene.
  virtual void ReleaseSprite();

  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  // The per-frame refresh (the totals and the mini-map have one).
  virtual void Update() {}
  // A new z base for the window and every sprite it owns.
  virtual void SetZ(int32_t z) = 0;
};

// The z order of the HUD windows: five slots and their order, bottom first.
class HudWindowStack {
 public:
  // Both empty the slots and put the order back to 0..4.
  void Init();
  void Clear() { Init(); }
  // The first free slot takes the window: 1; 0 when all five are taken.
  int Add(CBtlMoveWindow* window);
  // Enables or disables the windows in slot order up to the first free slot.
  void SetEnabled(bool on);
  // The window to the top (z 2304), the ones above it one step down, each
  // given z 1280 + 256 q at its order position q. A window that is not
  // registered changes nothing.
  void BringToFront(CBtlMoveWindow* window);

  CBtlMoveWindow* window(int slot) const { return windows_[slot]; }
  int32_t order(int q) const { return order_[q]; }

 private:
  CBtlMoveWindow* windows_[kHudWindowSlots] = {};
  int32_t order_[kHudWindowSlots] = {0, 1, 2, 3, 4};
};

// An image button that owns its six state surfaces. Callers draw into them
// after Setup.
class CBtlButton : public COrvexButton {
 public:
  CBtlButton();
  ~CBtlButton() override;

  // The widget set-up at z, then six cleared surfaces of the rectangle's
  // size from `surfaces` as the state images; the button shown, clickable,
  // enabled and attached to the parent. 0 without `surfaces` or when a
  // surface cannot be had (the parent untouched, nothing kept).
  int Setup(hvgl::IMemoryAllocator* allocator, int32_t id, const IntRect& rect, CView* parent,
            hvgl::IMemoryAllocator* surfaces, uint32_t z);
  // Setup, then image part i copied opaquely to state surface i.
  int CreateFromParts(const IntRect& rect, hvgl::IMemoryAllocator* surfaces, CView* parent, int32_t id,
                      const int32_t parts[kButtonStateCount], uint32_t z);
  virtual void ReleaseSprite();

  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  // A right release hides a shown mini-map.
  void OnRButtonUp(const RoutedInput& input) override;

  COrvexSurface& state_surface(int state) { return surfaces_[state]; }

 protected:
  void ReleaseStateSurfaces();

 private:
  COrvexSurface surfaces_[kButtonStateCount];
};

// A caption button of the HUD: presses also reach its window (the
// delegation menu consumes them or passes them to the field).
class CBtlStrButton : public COrvexStrButton {
 public:
  ~CBtlStrButton() override;
  virtual void ReleaseSprite();
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
};

// A unit card: a press starts the scene's card drag, moves carry the drag
// sprite, the release drops it. Touch gestures and pans do nothing.
class CBtlDruggableButton : public CBtlButton {
 public:
  void OnLButtonDown(const RoutedInput& input) override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  void OnGestureNotify(const RoutedInput& /*input*/) override {}
  void OnPan(const RoutedInput& /*input*/) override {}
};

}  // namespace battle
