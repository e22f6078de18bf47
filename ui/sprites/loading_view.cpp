/*
 * Shows an animated panel during waits, with a picture that depends on the clock and not on how
 * often it is drawn. BeginLoadingIndicator places the view, makes its sprite and surfaces, darkens
 * the screen and shows it; PumpLoadingIndicator redraws it and calls the frame pump;
 * EndLoadingIndicator hides it and frees the sprite and surfaces. The view object outlives these
 * rounds, from CreateLoadingView to DestroyLoadingView, and is shared through g_p_loading_view.
 * The drawing code checks for each surface, so a failed allocation costs part of the picture and
 * not the wait.
 */
#include "ui/sprites/loading_view.h"

#include <new>

#include "foundation/file_wait.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/raw_images.h"
#include "graphics/sprites/sprite.h"
#include "platform/clock.h"
#include "ui/sprites/sprite_kinds.h"

CViewLoading* g_p_loading_view = nullptr;

namespace {

constexpr hvgl::AllocTag kLoadingTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr uint32_t kBlack = 0xFF000000u;
constexpr int kOpOpaque = 4 * kBlitOpNormal + kAlphaOpaque;
constexpr int kOpBlend = 4 * kBlitOpNormal + kAlphaBlend;
constexpr int kOpBlendMax = 4 * kBlitOpNormal + kAlphaBlendMax;
constexpr int kOpAddBlend = 4 * kBlitOpAdd + kAlphaBlend;

constexpr int kCaptionPart = 1320;
constexpr int kGlowPart = 1321;
constexpr int kSweepPart = 1322;
constexpr int kFlashPart = 1324;

// Pairs of frame and value: the flash is dark until frame 33, peaks at 102 on frame 43 and is gone
// by 57. The last key lies at 91, one past the last frame, and equals the first, so the cycle
// closes without a jump.
constexpr InterpolationKey kFlashOpacity[] = {{0, 0}, {33, 0}, {43, 102}, {57, 0}, {91, 0}};
// The travel of 772 is the panel width 960 less the 188 of the sweep part, so the part ends flush
// with the panel's edge.
constexpr InterpolationKey kSweepA[] = {{0, 0}, {1, 0}, {91, 772}};
constexpr InterpolationKey kSweepB[] = {{0, 0}, {1, 0}, {91, -772}};
constexpr InterpolationKey kGlowOpacity[] = {{0, 0}, {33, 0}, {40, 64}, {45, 64}, {60, 0}, {91, 0}};

hvgl::IMemoryAllocator* LoadingAllocator() { return &g_memory_pool7; }

COrvexScreenEffect* Darkening() {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  return screen != nullptr ? &screen->m_effects[0] : nullptr;
}

template <size_t N>
int Lookup(const InterpolationKey (&table)[N], uint32_t frame) {
  return InterpolatePiecewise(static_cast<int32_t>(frame), table, static_cast<int>(N));
}

void DrawPart(int part, COrvexSurface* dst, const IntRect& to, uint32_t tint, int opacity, int op) {
  IntRect rect{};
  COrvexSurface* sheet = GetImagePart(part, &rect);
  // A part that is not available is left out and the rest of the panel is still drawn.
  if (sheet == nullptr) return;
  BlitSurfaceTinted({to.x, to.y, to.w, to.h}, rect, dst, sheet, tint, static_cast<uint8_t>(opacity), kGeomUnscaled, op);
}

}  // namespace

CViewLoading::CViewLoading() {
  m_w = kLoadingPanelW;
  m_h = kLoadingPanelH;
}

void CViewLoading::SetVisible(bool visible) {
  if (m_p_sprite != nullptr) m_p_sprite->SetVisible(visible);
  if (visible) {
    m_flags |= kViewVisible;
  } else {
    m_flags &= ~kViewVisible;
  }
  for (CView* c = m_p_first_child; c != nullptr; c = c->m_p_next) c->SetVisible(visible);
}

void CViewLoading::ReleaseSprite() {
  DeleteSurface(m_p_work_surface);
  m_p_work_surface = nullptr;
  if (m_p_sprite != nullptr) {
    // The sprite's surface is taken out of the sprite before it is deleted, so DestroySprite never
    // sees a pointer to freed memory. Pointers are cleared as well, because EndLoadingIndicator
    // and DestroyLoadingView both come through here.
    COrvexSurface* own = m_p_sprite->m_blit.m_p_source;
    m_p_sprite->m_blit.m_p_source = nullptr;
    DeleteSurface(own);
  }
  DestroySprite();
  m_p_allocator = nullptr;
}

int CreateLoadingView() {
  hvgl::IMemoryAllocator* allocator = LoadingAllocator();
  void* block = allocator->Alloc(static_cast<int>(sizeof(CViewLoading)), &kLoadingTag);
  if (block == nullptr) return 0;
  g_p_loading_view = ::new (block) CViewLoading();
  return 1;
}

void DestroyLoadingView() {
  CViewLoading* view = g_p_loading_view;
  if (view == nullptr) return;
  // Cleared first, so that from here on the other functions see no view. The object was built by
  // placement new, so its destructor is called by hand before the block goes back to the pool.
  g_p_loading_view = nullptr;
  view->ReleaseSprite();
  view->~CViewLoading();
  LoadingAllocator()->Free(view);
}

int LoadLoadingViewImages() {
  if (g_p_loading_view == nullptr) return 0;
  return LoadImageGroup(kLoadingImageGroup);
}

int LayoutLoadingView(CViewLoading* view) {
  hvgl::IMemoryAllocator* allocator = LoadingAllocator();
  view->m_p_allocator = allocator;
  const int screen_w = g_p_display_manager != nullptr ? g_p_display_manager->m_screen_w : 0;
  const int screen_h = g_p_display_manager != nullptr ? g_p_display_manager->m_screen_h : 0;
  // On a 1024 x 768 screen the panel starts at (277, 604), so its last 213 columns and lowest 24
  // rows lie beyond the screen. Without a display manager the sizes count as 0 and the position is
  // negative.
  view->m_panel_x = screen_w - 747;
  view->m_panel_y = screen_h - 164;
  view->m_panel_w = kLoadingPanelW;
  view->m_panel_h = kLoadingPanelH;
  view->m_id = kLoadingViewId;
  view->m_z = kLoadingViewZ;
  view->m_p_parent = nullptr;
  view->CField::SetRect({view->m_panel_x, view->m_panel_y, kLoadingPanelW, kLoadingPanelH});
  // A second Begin without an End keeps what exists.
  if (view->m_p_sprite == nullptr && view->CreateSprite({0, 0, kLoadingPanelW, kLoadingPanelH}) != nullptr) {
    view->m_p_sprite->SetVisible(true);
    COrvexSurface* surface = NewOwnSurface(allocator, {kLoadingPanelW, kLoadingPanelH});
    view->SetSpriteSource(surface, {0, 0, kLoadingPanelW, kLoadingPanelH});
    if (surface != nullptr) surface->FillRect({0, 0, kLoadingPanelW, kLoadingPanelH}, kBlack);
  }
  // Tested apart from the sprite, so a work surface that could not be made at one Begin is tried
  // again at the next.
  if (view->m_p_work_surface == nullptr) {
    view->m_p_work_surface = NewOwnSurface(allocator, {kLoadingPanelW, kLoadingPanelH});
    if (view->m_p_work_surface != nullptr) view->m_p_work_surface->Clear();
  }
  return 1;
}

void ShowLoadingView(CViewLoading* view) {
  view->AttachSprites();
  // The darkening takes the z just below the view's, so that it covers the screen but not the
  // panel. LayoutLoadingView must have set m_z before this.
  if (COrvexScreenEffect* effect = Darkening()) effect->Start(0, view->m_z - 1, 255, 0);
  view->SetVisible(true);
  view->m_frame = 0;
}

void HideLoadingView(CViewLoading* view) {
  view->SetVisible(false);
  if (COrvexScreenEffect* effect = Darkening()) effect->Stop(0, false);
  view->DetachSprites();
}

// The second sweep's table runs from 0 to -772, and adding 772 makes it mirror the first: at frame
// 0 they stand at 0 and 772, and they move towards each other and cross.
LoadingElements LoadingElementsAt(uint32_t frame) {
  return {Lookup(kFlashOpacity, frame), Lookup(kGlowOpacity, frame), Lookup(kSweepA, frame),
          772 + Lookup(kSweepB, frame)};
}

// At 3033 ms the quotient is 90, the last frame; at 3034 ms it is 91, which wraps to 0. The
// unsigned product may wrap too, but the result stays within 0 to 90.
uint32_t LoadingFrameAt(uint32_t now_ms) { return now_ms * 30u / 1000u % kLoadingFrameCount; }

// Tries each millisecond in turn. The unsigned difference keeps the limit right when t wraps past
// zero, and a frame of 91 or more matches nothing, so from_ms comes back.
uint32_t NextTimeAtLoadingFrame(uint32_t from_ms, uint32_t frame) {
  // One cycle of 91 frames lasts under 3034 ms.
  for (uint32_t t = from_ms; t - from_ms < 4000u; ++t) {
    if (LoadingFrameAt(t) == frame) return t;
  }
  return from_ms;
}

void DrawLoadingFrame(CViewLoading* view) {
  if (g_p_display_manager != nullptr && g_p_display_manager->m_back_buffer.m_pixels != nullptr) {
    COrvexSurface& back = g_p_display_manager->m_back_buffer;
    back.FillRect({0, 0, back.m_width, back.m_height}, 0);
  }
  const uint32_t frame = LoadingFrameAt(platform::Clock::NowMs());
  view->m_frame = frame;
  const IntRect panel{0, 0, kLoadingPanelW, kLoadingPanelH};
  COrvexSurface* s = view->m_p_sprite != nullptr ? view->m_p_sprite->m_blit.m_p_source : nullptr;
  if (view->m_p_sprite != nullptr) view->m_p_sprite->SetRectNonVirtual(panel);
  view->CField::SetRect({view->m_panel_x, view->m_panel_y, view->m_panel_w, view->m_panel_h});
  if (s != nullptr) {
    const LoadingElements e = LoadingElementsAt(frame);
    // The panel is painted afresh each time, so nothing of the previous frame shows through.
    s->FillRect(panel, kBlack);
    DrawPart(kFlashPart, s, {188, 49, 584, 92}, kTintNeutral, e.flash, kOpBlend);
    COrvexSurface* w = view->m_p_work_surface;
    if (w != nullptr) {
      // The two sweeps are combined on the work surface first, the second by maximum, so their
      // overlap is settled between them before the result is added to the panel as one layer.
      w->FillRect(panel, 0);
      DrawPart(kSweepPart, w, {e.sweep_a, 0, 188, 188}, 0xFF000000u, 255, kOpOpaque);
      DrawPart(kSweepPart, w, {e.sweep_b, 0, 188, 188}, 0xFF000000u, 255, kOpBlendMax);
      AccumulateLayer(w, panel, s, {0, 0});
    }
    // Drawn after the sweeps so that they pass behind the caption. The glow uses the same
    // rectangle and is added on top.
    DrawPart(kCaptionPart, s, {340, 55, 280, 80}, kTintNeutral, 255, kOpBlend);
    DrawPart(kGlowPart, s, {340, 55, 280, 80}, 0x00404040u, e.glow, kOpAddBlend);
  }
  view->m_last_draw_ms = platform::Clock::NowMs();
}

void BeginLoadingIndicator() {
  if (g_p_loading_view == nullptr) return;
  LayoutLoadingView(g_p_loading_view);
  ShowLoadingView(g_p_loading_view);
}

void EndLoadingIndicator() {
  if (g_p_loading_view == nullptr) return;
  // Hiding detaches the sprite from the screen, so it must come before the sprite is freed.
  HideLoadingView(g_p_loading_view);
  g_p_loading_view->ReleaseSprite();
}

void PumpLoadingIndicator() {
  if (g_p_loading_view != nullptr) DrawLoadingFrame(g_p_loading_view);
  CallFramePumpHook();
}
