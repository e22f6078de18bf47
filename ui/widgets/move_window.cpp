/*
 * Lets the player drag a window with the left button and supplies the steps that popups built on
 * it share. A press takes the display manager's dragged-window slot and records where in the
 * window it landed, moves with the button held go through the virtual MoveTo, and the release
 * hands the slot back. A popup runs SetupPopup, AddPopupButton and OpenPopup, and later
 * ClosePopup, FreePopupButton and ReleasePopupSkin. The remembered position is shared by the whole
 * program, so a popup can open where an earlier one was left.
 */
#include "ui/widgets/move_window.h"

#include <algorithm>
#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/view/view_event.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/message_window.h"

namespace {

constexpr hvgl::AllocTag kWindowTag{hvgl::kAllocCategoryGame, 0, 0};

IntPoint g_popup_position{-1, -1};

IntPoint PointOf(const RoutedInput& input) { return {input.m_x, input.m_y}; }

}  // namespace

CMoveWindow::CMoveWindow() { m_flags = kViewVisible | kViewEnabled | kViewBubble; }

CMoveWindow::~CMoveWindow() {
  // The display manager must not keep pointing at a destroyed window, so a drag still in progress
  // is undone here.
  if (IsDragged()) {
    g_p_display_manager->m_p_dragged_window = m_p_prev_dragged;
    m_p_prev_dragged = nullptr;
  }
  ReleaseGraphics();
}

bool CMoveWindow::IsDragged() const {
  return g_p_display_manager != nullptr && g_p_display_manager->m_p_dragged_window == this;
}

void CMoveWindow::OnLButtonDown(const RoutedInput& input) {
  const IntPoint point = PointOf(input);
  if (!(m_flags & kViewEnabled) || !(m_flags & kViewVisible)) return;
  if (!HitTestView(this, point) || IsViewCoveredAt(this, point)) return;
  if (g_p_display_manager == nullptr) return;
  // A second press during a drag must not save this window as its own predecessor; the release
  // would then never give the slot back.
  if (!IsDragged()) {
    m_p_prev_dragged = g_p_display_manager->m_p_dragged_window;
    g_p_display_manager->m_p_dragged_window = this;
  }
  const IntPoint abs = GetAbsolutePos();
  m_grab = {point.x - abs.x, point.y - abs.y};
  if (IsOpen()) g_p_display_manager->ActivateWindow(this);
}

void CMoveWindow::OnMouseMove(const RoutedInput& input) {
  // Holding the slot is not enough: the move must also report the left button as down, so a plain
  // hover leaves the window in place.
  if (IsDragged() && (input.m_wparam & platform::MK_LBUTTON)) MoveTo(input);
  CView::OnMouseMove(input);
}

void CMoveWindow::OnLButtonUp(const RoutedInput& input) {
  if (IsDragged()) {
    g_p_display_manager->m_p_dragged_window = m_p_prev_dragged;
    m_p_prev_dragged = nullptr;
  }
  m_grab = {-1, -1};
  CView::OnLButtonUp(input);
}

// Keeps the grabbed point under the pointer: with a grab offset of (20, 10), input at (300, 200)
// puts the corner at (280, 190).
void CMoveWindow::MoveTo(const RoutedInput& input) { SetPos(IntPoint{input.m_x - m_grab.x, input.m_y - m_grab.y}); }

bool CMoveWindow::SetupPopup(hvgl::IMemoryAllocator* allocator, int skin_part, IntPoint pos, uint32_t z, int32_t id,
                             COrvexSurface** skin) {
  // The flag pairs one load with one release in ReleasePopupSkin, even if this runs twice before
  // that.
  if (!m_popup_group_loaded) m_popup_group_loaded = LoadImageGroup(kPopupImageGroup) != 0;
  *skin = NewWindowSurface(allocator, {kPopupW, kPopupH});
  const bool drawn = *skin != nullptr && GetImagePart(skin_part, nullptr) != nullptr;
  if (drawn) BlitImagePart(skin_part, {0, 0, kPopupW, kPopupH}, *skin, 0, 0);
  const IntSize screen = PopupScreenSize();
  // The clamp sizes are smaller than the window: on a 1280-wide screen x is limited to 1280 - 284
  // = 996, so up to 76 of the 360 pixels may hang over the right edge.
  const int x = ClampPopupCoordinate(pos.x, screen.w, kPopupClampW);
  const int y = ClampPopupCoordinate(pos.y, screen.h, kPopupClampH);
  Setup(allocator, id, {x, y, kPopupW, kPopupH}, z, nullptr);
  if (*skin != nullptr) SetSpriteSource(*skin, {0, 0, kPopupW, kPopupH});
  return drawn;
}

COrvexNarButton* CMoveWindow::AddPopupButton(hvgl::IMemoryAllocator* allocator, int32_t id, const IntRect& rect) {
  if (allocator == nullptr) return nullptr;
  void* block = allocator->Alloc(static_cast<int>(sizeof(COrvexNarButton)), &kWindowTag);
  if (block == nullptr) return nullptr;
  auto* button = ::new (block) COrvexNarButton();
  // Uses m_z, so Setup must have given the window its z before a button is added.
  SetupWidget(allocator, id, rect, button, m_z + 1, this);
  button->m_flags |= kViewPixelHit;
  AttachChildView(button, this);
  return button;
}

void FreePopupButton(COrvexNarButton** button) {
  COrvexNarButton* b = *button;
  if (b == nullptr) return;
  *button = nullptr;
  if (b->m_p_parent != nullptr) DetachChildView(b->m_p_parent, b);
  b->ReleaseGraphics();
  // Read before the destructor runs, because the block has to go back to its allocator after the
  // object is gone.
  hvgl::IMemoryAllocator* allocator = b->m_p_allocator;
  b->~COrvexNarButton();
  allocator->Free(b);
}

void CMoveWindow::OpenPopup(CView** prev_root) {
  if (g_p_display_manager != nullptr) {
    *prev_root = g_p_display_manager->m_p_modal_root;
    g_p_display_manager->m_p_modal_root = this;
  }
  Open();
}

void CMoveWindow::ClosePopup(CView** prev_root) {
  // Named explicitly because overrides of Close call ClosePopup; a virtual call here would
  // recurse.
  CWindow::Close();
  if (g_p_display_manager != nullptr) g_p_display_manager->m_p_modal_root = *prev_root;
  *prev_root = nullptr;
}

void CMoveWindow::ReleasePopupSkin(COrvexSurface** skin) {
  // The sprite lets go of the skin before the surface is deleted, so it does not keep a pointer to
  // freed pixels.
  if (m_p_sprite != nullptr && *skin != nullptr) SetSpriteSource(nullptr, {0, 0, 0, 0});
  DeleteSurface(*skin);
  *skin = nullptr;
  if (m_popup_group_loaded) ReleaseImageGroup(kPopupImageGroup);
  m_popup_group_loaded = false;
}

void CMoveWindow::ShowPopupCursor(const RoutedInput& input) {
  if (IsPointInViewRect(this, PointOf(input))) {
    SetMoveCursor();
  } else {
    SetDefaultCursor();
  }
}

// Goes through the virtual MoveTo, so a subclass's clamp applies. With the grab offset at (-1,
// -1), as a release leaves it, a click at (600, 300) and dy 64 ask for (420, 236) and give (421,
// 237).
void CMoveWindow::MoveOnOutsideClick(const ViewEvent& event, int dy) {
  if (IsPointInViewRect(this, {event.m_x, event.m_y})) return;
  RoutedInput at;
  at.m_x = event.m_x - kPopupW / 2;
  at.m_y = event.m_y - dy;
  MoveTo(at);
}

int ClampPopupCoordinate(int value, int extent, int size) {
  int v = value == -1 ? (extent - size) / 2 : value;
  v = std::max(v, 0);
  // Runs last, so it wins over the lower bound: 1100 with extent 1280 and size 284 becomes 996,
  // and an extent below the size gives a negative result.
  if (v + size > extent) v = extent - size;
  return v;
}

IntSize PopupScreenSize() {
  if (g_p_display_manager == nullptr) return {0, 0};
  return {g_p_display_manager->m_screen_w, g_p_display_manager->m_screen_h};
}

IntPoint ClampDraggedPopup(IntPoint pos) {
  const IntSize screen = PopupScreenSize();
  // The upper bound wins on a screen too small for both.
  pos.x = std::min(std::max(pos.x, kPopupDragLeft), screen.w - kPopupClampW);
  pos.y = std::min(std::max(pos.y, 0), screen.h - kPopupClampH);
  return pos;
}

void ResetPopupPosition() { g_popup_position = {-1, -1}; }

void RememberPopupPosition(IntPoint pos) { g_popup_position = pos; }

IntPoint RememberedPopupPosition() { return g_popup_position; }

IntPoint PopupPlacement() {
  // Both coordinates must be -1 to mean that nothing is remembered; (-1, 40) is still used as a
  // position.
  if (g_popup_position.x != -1 || g_popup_position.y != -1) return g_popup_position;
  if (g_mesWin.m_flags & kViewVisible) {
    const IntPoint abs = g_mesWin.GetAbsolutePos();
    // 306 is (972 - 360) / 2, which centres the popup across the message panel, and 146 is 212 -
    // 66, the panel height less the clamp height.
    return {abs.x + 306, abs.y + 146};
  }
  const IntSize screen = PopupScreenSize();
  return {(screen.w - kPopupW) / 2, (screen.h - kPopupH) / 2};
}

COrvexSurface* NewWindowSurface(hvgl::IMemoryAllocator* allocator, IntSize size) {
  // A new surface's plane is cleared already.
  return NewOwnedSurface(size.w, size.h, allocator);
}
