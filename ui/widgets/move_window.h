// Movable windows: a window the player drags with the left mouse button,
// and the popup placement the yes/no and notice windows share (one
// remembered position for both).
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/window.h"

class COrvexNarButton;
class COrvexSurface;
struct ViewEvent;
namespace hvgl {
class IMemoryAllocator;
}

class CMoveWindow : public CWindow {
 public:
  // Visible, enabled and bubble (0x13); no previous dragged window, grab
  // offset (0, 0).
  CMoveWindow();
  // Gives the dragged-window role back when it holds it, then releases the
  // sprite.
  ~CMoveWindow() override;

  void OnMouseMove(const RoutedInput& input) override;
  // Starts a drag when the window is enabled, visible, hit at the point and
  // not covered there.
  void OnLButtonDown(const RoutedInput& input) override;
  // Ends a drag (the previous dragged window comes back), forgets the grab
  // offset (-1, -1), then sends the click.
  void OnLButtonUp(const RoutedInput& input) override;
  // The window's position becomes the input's point minus the grab offset.
  virtual void MoveTo(const RoutedInput& input);

  bool IsDragged() const;

  CView* m_p_prev_dragged = nullptr;
  IntPoint m_grab{0, 0};
  // Whether SetupPopup holds a reference to image group 83.
  bool m_popup_group_loaded = false;

 protected:
  // The popups' shared steps (yes/no and notice windows).
  // Loads image group 83, draws the skin part into a new 360 x 88 surface
  // and sets the window up at the opening-clamped position with it. False
  // when the skin part could not be drawn (its group did not load): the
  // surface stays clear.
  bool SetupPopup(hvgl::IMemoryAllocator* allocator, int skin_part, IntPoint pos, uint32_t z, int32_t id,
                  COrvexSurface** skin);
  // A pixel-hit button from the allocator as a child at the window's z + 1;
  // null when it cannot be allocated.
  COrvexNarButton* AddPopupButton(hvgl::IMemoryAllocator* allocator, int32_t id, const IntRect& rect);
  // Takes the modal input root (remembering the previous one) and opens.
  void OpenPopup(CView** prev_root);
  // Closes in the display manager and gives the input root back.
  void ClosePopup(CView** prev_root);
  // Frees the skin and releases image group 83.
  void ReleasePopupSkin(COrvexSurface** skin);
  // The four-way move cursor over the window, else the arrow.
  void ShowPopupCursor(const RoutedInput& input);
  // A click outside the window moves it there: (x - 180, y - dy) minus the
  // grab offset, then the drag clamp.
  void MoveOnOutsideClick(const ViewEvent& event, int dy);
};

// Detaches, releases and frees a button made by AddPopupButton.
void FreePopupButton(COrvexNarButton** button);

// The popups' size and their clamps.
inline constexpr int kPopupW = 360;
inline constexpr int kPopupH = 88;
inline constexpr int kPopupClampW = 284;
inline constexpr int kPopupClampH = 66;
inline constexpr int kPopupDragLeft = -64;
inline constexpr int kPopupImageGroup = 83;

// -1 means centred: (extent - size) / 2. The result is at least 0 and, when
// value + size exceeds the extent, extent - size.
int ClampPopupCoordinate(int value, int extent, int size);
// Clamps a dragged popup: x -64 .. width - 284, y 0 .. height - 66.
IntPoint ClampDraggedPopup(IntPoint pos);
// Forgets the remembered popup position (-1, -1).
void ResetPopupPosition();
void RememberPopupPosition(IntPoint pos);
IntPoint RememberedPopupPosition();
// Where the next popup opens: the remembered position; without one (both
// -1), beside the visible message window (its position + (306, 146)), else
// centred for 360 x 88.
IntPoint PopupPlacement();

// The screen's size, (0, 0) without a display manager.
IntSize PopupScreenSize();

// A cleared w x h surface whose object and plane come from the allocator
// (tag category 37), or null: NewOwnedSurface (graphics/skin/labels.h).
COrvexSurface* NewWindowSurface(hvgl::IMemoryAllocator* allocator, IntSize size);
