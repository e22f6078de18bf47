/*
 * Builds the HUD's windows and buttons, routes mouse input past them to the battlefield and keeps
 * the windows' z order. Input handlers reach the battle in two ways: through ForwardBattleMapPress
 * for moves and left releases, and through the scene held in g_hud_scene for field presses, drags
 * and the mini-map. A window is attached first and registered with the stack last, so a failed
 * Create undoes itself through ReleaseSprite. The stack holds plain pointers and owns none of its
 * windows.
 */
#include "battle/presentation/hud/hud_window_base.h"

#include "battle/presentation/hud/hud_parts.h"

#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/window.h"
#include "ui/widgets/battle_forward.h"

namespace battle {

namespace {

// The default scene stands in whenever none is installed, so g_hud_scene is never null and callers
// use CurrentHudScene() without a check.
HudScene g_no_scene;
HudScene* g_hud_scene = &g_no_scene;

IntPoint PointOf(const RoutedInput& input) { return {input.m_x, input.m_y}; }

// The release of a HUD button, before its own class's graphics release.
void ReleaseHudButton(COrvexButton* b) {
  // Unhooks the button from everything that can still send it input: the parent, the display
  // manager's capture and its gesture target. The flags go last, so the button also ends up
  // disabled, unclickable and hidden.
  if (b->m_p_parent != nullptr) DetachChildView(b->m_p_parent, b);
  COrvexDisplayManager* dm = g_p_display_manager;
  if (dm != nullptr && dm->m_p_capture == b) {
    // Capture goes back to the view that held it before the button. Without this the display
    // manager would keep sending input to a released button.
    dm->m_p_capture = b->m_p_prev_capture;
    b->m_p_prev_capture = nullptr;
  }
  // A plain button forgets its pressed and checked state. Toggle and radio buttons keep theirs,
  // because for them it is a setting and not a passing press.
  if ((b->m_flags & (kButtonToggle | kButtonRadio)) == 0) b->m_flags &= ~(kViewOpenOrPressed | kViewCheckedOrCatchAll);
  if (dm != nullptr && dm->m_p_gesture_target == b)
    dm->m_p_gesture_target = (b->m_flags & kViewBubble) ? b->m_p_parent : nullptr;
  b->m_flags &= ~kViewEnabled;
  b->SetClickable(false);
  b->CView::SetVisible(false);
}

}  // namespace

HudScene* SetHudScene(HudScene* scene) {
  // The default scene is reported as null. Passing the returned value back to SetHudScene
  // therefore restores the earlier state in either case.
  HudScene* old = g_hud_scene == &g_no_scene ? nullptr : g_hud_scene;
  g_hud_scene = scene != nullptr ? scene : &g_no_scene;
  return old;
}

HudScene& CurrentHudScene() { return *g_hud_scene; }

// ---- CBtlMoveWindow.

CBtlMoveWindow::CBtlMoveWindow() { m_flags = kHudWindowFlags; }

CBtlMoveWindow::~CBtlMoveWindow() {
  if (m_p_parent != nullptr) DetachChildView(m_p_parent, this);
}

int CBtlMoveWindow::Create(int32_t part, IntPoint position, hvgl::IMemoryAllocator* allocator, HudWindowStack* stack) {
  IntRect source{};
  COrvexSurface* sheet = GetImagePart(part, &source);
  // A missing part ends the call before any member has changed, so there is nothing to undo here.
  if (sheet == nullptr) return 0;
  m_p_allocator = allocator;
  m_id = 0;
  m_z = kHudWindowZ;
  CView* scene = CurrentHudScene().HudParent();
  const IntRect rect{position.x, position.y, source.w, source.h};
  SetParent(scene);
  SetRect(rect);
  if (scene != nullptr) AttachChildView(this, scene);
  m_flags |= kViewEnabled;
  // From here on the window may already be attached to the scene, so both failure paths go through
  // ReleaseSprite to detach it again.
  if (CreateSprite({0, 0, source.w, source.h}) == nullptr) {
    ReleaseSprite();
    return 0;
  }
  SetSpriteSource(sheet, source);
  SetRect(rect);
  m_flags |= kViewPixelHit;
  // A null stack counts as a failure just like a full one.
  if (stack == nullptr || stack->Add(this) == 0) {
    ReleaseSprite();
    return 0;
  }
  AttachSpritesIfWindowOpen(this);
  return 1;
}

// Leaves the stack's slot alone: a registered window's pointer stays there until Init empties the
// slots.
void CBtlMoveWindow::ReleaseSprite() {
  CView::SetEnabled(false);
  DestroySprite();
  if (m_p_parent != nullptr) DetachChildView(m_p_parent, this);
  SetParent(nullptr);
}

void CBtlMoveWindow::OnMouseMove(const RoutedInput& input) {
  ForwardBattleMapPress(kBattleForwardMouseMove, input);
  CView::OnMouseMove(input);
}

void CBtlMoveWindow::OnLButtonDown(const RoutedInput& input) {
  // A press inside the window's rectangle ends here; only one outside it goes on to the field.
  if (IsPointInViewRect(this, PointOf(input))) return;
  CurrentHudScene().OnFieldLButtonDown(input);
}

void CBtlMoveWindow::OnLButtonUp(const RoutedInput& input) {
  ForwardBattleMapPress(kBattleForwardLButtonUp, input);
  CurrentHudScene().ClearMiniMapPress();
  CView::OnLButtonUp(input);
}

int CBtlMoveWindow::OnEvent(const ViewEvent&) { return 0; }

// ---- HudWindowStack.

void HudWindowStack::Init() {
  for (int i = 0; i < kHudWindowSlots; ++i) {
    windows_[i] = nullptr;
    order_[i] = i;
  }
}

int HudWindowStack::Add(CBtlMoveWindow* window) {
  // Takes the lowest free slot and leaves order_ and the window's z untouched; z values are handed
  // out by BringToFront.
  for (CBtlMoveWindow*& w : windows_)
    if (w == nullptr) {
      w = window;
      return 1;
    }
  return 0;
}

void HudWindowStack::SetEnabled(bool on) {
  for (CBtlMoveWindow* w : windows_) {
    // Stopping at the first gap misses no window: Add fills slots from 0 upward and Init empties
    // them all together.
    if (w == nullptr) return;
    w->SetEnabled(on);
  }
}

void HudWindowStack::BringToFront(CBtlMoveWindow* window) {
  int p = -1;
  // A null window must skip the search, since it would match an empty slot and reorder the stack.
  for (int q = 0; q < kHudWindowSlots && window != nullptr; ++q)
    if (windows_[order_[q]] == window) p = q;
  if (p < 0) return;
  const int32_t slot = order_[p];
  // Closes the gap and puts the slot last. With order 0 1 2 3 4 and the window in slot 1, p is 1
  // and the order becomes 0 2 3 4 1.
  for (int q = p; q < kHudWindowSlots - 1; ++q) order_[q] = order_[q + 1];
  order_[kHudWindowSlots - 1] = slot;
  // Empty slots keep their place in the order, so z values may have gaps. With windows in slots 0
  // and 1 only, raising slot 0 gives it 1280 + 256 x 4 = 2304 and leaves slot 1 at 1280.
  for (int q = 0; q < kHudWindowSlots; ++q)
    if (CBtlMoveWindow* w = windows_[order_[q]]; w != nullptr) w->SetZ(kHudWindowZ + kHudWindowZStep * q);
}

// ---- CBtlButton.

CBtlButton::CBtlButton() = default;

CBtlButton::~CBtlButton() {
  if (m_p_parent != nullptr) DetachChildView(m_p_parent, this);
  ReleaseStateSurfaces();
}

void CBtlButton::ReleaseStateSurfaces() {
  for (int s = 0; s < kButtonStateCount; ++s) {
    // The base button may still point at these surfaces. Its pointers are cleared before the
    // release, but only where they point here, so an image from elsewhere is kept.
    if (m_state_images[s] == &surfaces_[s]) m_state_images[s] = nullptr;
    if (m_p_image == &surfaces_[s]) m_p_image = nullptr;
    surfaces_[s].Release();
  }
}

int CBtlButton::Setup(hvgl::IMemoryAllocator* allocator, int32_t id, const IntRect& rect, CView* parent,
                      hvgl::IMemoryAllocator* surfaces, uint32_t z) {
  if (surfaces == nullptr) return 0;
  // All surfaces are allocated before the widget is set up or attached, so a failure only has to
  // release the ones already made.
  for (COrvexSurface& s : surfaces_)
    if (AllocSurfacePlanes(&s, rect.w, rect.h, false, surfaces) == 0) {
      ReleaseStateSurfaces();
      return 0;
    }
  SetupWidget(allocator, id, rect, this, z, nullptr);
  SetParent(parent);
  const IntRect whole{0, 0, rect.w, rect.h};
  for (int s = 0; s < kButtonStateCount; ++s) {
    surfaces_[s].Clear();
    SetStateSurface(&surfaces_[s], s, &whole);
  }
  m_flags |= kViewVisible | kViewPixelHit;
  CView::SetVisible(true);
  SetClickable(true);
  m_flags |= kViewEnabled;
  ShowStateImage(ButtonStateIndex(m_flags, DownBit()));
  if (parent != nullptr) {
    AttachChildView(this, parent);
    AttachSpritesIfWindowOpen(this);
  }
  return 1;
}

int CBtlButton::CreateFromParts(const IntRect& rect, hvgl::IMemoryAllocator* surfaces, CView* parent, int32_t id,
                                const int32_t parts[kButtonStateCount], uint32_t z) {
  // The one allocator serves both the widget and its surfaces.
  if (Setup(surfaces, id, rect, parent, surfaces, z) == 0) return 0;
  for (int s = 0; s < kButtonStateCount; ++s) {
    IntRect part{};
    // A missing part leaves its state surface cleared and does not fail the button.
    if (GetImagePart(parts[s], &part) == nullptr) continue;
    BlitImagePart(parts[s], {0, 0, part.w, part.h}, &surfaces_[s], kBlitOpNormal * 4 + kAlphaOpaque, kGeomUnscaled);
  }
  ShowStateImage(ButtonStateIndex(m_flags, DownBit()));
  return 1;
}

void CBtlButton::ReleaseSprite() {
  // Input is cut off first, then the state surfaces go, and the base class releases its graphics
  // last, when it no longer refers to them.
  ReleaseHudButton(this);
  ReleaseStateSurfaces();
  COrvexButton::ReleaseGraphics();
}

void CBtlButton::OnMouseMove(const RoutedInput& input) {
  CButton::OnMouseMove(input);
  ForwardBattleMapPress(kBattleForwardMouseMove, input);
}

void CBtlButton::OnLButtonUp(const RoutedInput& input) {
  CButton::OnLButtonUp(input);
  ForwardBattleMapPress(kBattleForwardLButtonUp, input);
}

void CBtlButton::OnRButtonUp(const RoutedInput&) {
  HudScene& scene = CurrentHudScene();
  if (scene.IsMiniMapShown()) scene.HideMiniMap();
}

// ---- CBtlStrButton.

CBtlStrButton::~CBtlStrButton() {
  if (m_p_parent != nullptr) DetachChildView(m_p_parent, this);
}

void CBtlStrButton::ReleaseSprite() {
  ReleaseHudButton(this);
  COrvexStrButton::ReleaseGraphics();
}

void CBtlStrButton::OnMouseMove(const RoutedInput& input) {
  COrvexStrButton::OnMouseMove(input);
  ForwardBattleMapPress(kBattleForwardMouseMove, input);
}

void CBtlStrButton::OnLButtonDown(const RoutedInput& input) {
  CButton::OnLButtonDown(input);
  // The parent gets the press after the button has handled it, so the window under the caption can
  // react too.
  if (m_p_parent != nullptr) m_p_parent->OnLButtonDown(input);
}

void CBtlStrButton::OnLButtonUp(const RoutedInput& input) {
  CButton::OnLButtonUp(input);
  ForwardBattleMapPress(kBattleForwardLButtonUp, input);
}

// ---- CBtlDruggableButton.

void CBtlDruggableButton::OnLButtonDown(const RoutedInput& input) {
  // The drag begins before the normal press handling, so the scene already knows the card when
  // that runs.
  CurrentHudScene().BeginUnitDrag(this);
  CBtlButton::OnLButtonDown(input);
}

void CBtlDruggableButton::OnMouseMove(const RoutedInput& input) {
  CBtlButton::OnMouseMove(input);
  if (CurrentHudScene().drag_slot() != -1) CurrentHudScene().MoveDragSprite(input);
}

void CBtlDruggableButton::OnLButtonUp(const RoutedInput& input) {
  CBtlButton::OnLButtonUp(input);
  // The normal release, including its forwarding to the map, runs first; the card is dropped only
  // if a drag is still under way after it.
  if (CurrentHudScene().drag_slot() != -1) CurrentHudScene().EndUnitDrag(this);
}

}  // namespace battle
