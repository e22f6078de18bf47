/*
 * Gives sprites their pictures: a surface of their own, a part of a shared image sheet, or one
 * cell of an animation image. Only surfaces held in m_p_own_surface are freed here; sheets and
 * animation images are just pointed at. FrameStepper turns ticks into a cell rectangle, and
 * CAnimeSprite runs one for its image and one for its mask, passing new rectangles on when a frame
 * changes. Setup must run before SetImage, which needs the allocator it stores. Removal from a
 * screen relies on m_p_screen naming the screen that holds the sprite.
 */
#include "ui/sprites/sprite_kinds.h"

#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/labels.h"

namespace {

constexpr hvgl::AllocTag kSpriteKindTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kOpAlphaBlend = 4 * kBlitOpNormal + kAlphaBlend;
constexpr int kOpAlphaBlendMax = 4 * kBlitOpNormal + kAlphaBlendMax;

void LeaveScreen(COrvexSprite* sprite) {
  if (sprite->m_p_screen == nullptr) return;
  COrvexSpriteManager* screen = sprite->m_p_screen;
  // Cleared before the removal, so the sprite already counts as detached during that call and a
  // second LeaveScreen does nothing.
  sprite->m_p_screen = nullptr;
  RemoveSpriteFromScreen(sprite, screen);
}

void ShowSource(COrvexSprite* sprite, COrvexSurface* source, const IntRect& rect) {
  // SetSpriteSource receives only the rectangle, so the surface has to be in place first.
  sprite->m_blit.m_p_source = source;
  SetSpriteSource(sprite, rect);
}

}  // namespace

COrvexSurface* NewOwnSurface(hvgl::IMemoryAllocator* allocator, IntSize size) {
  return NewOwnedSurface(size.w, size.h, allocator);
}

// ---- FrameStepper ----

bool FrameStepper::Configure(IntSize cell, IntSize image) {
  // Requires room for at least one whole cell, which keeps the divisions below away from zero and
  // the frame count at 1 or more. A refused call changes nothing.
  if (cell.w <= 0 || cell.h <= 0 || image.w < cell.w || image.h < cell.h) return false;
  // Flags and speed go back to their defaults, so looping or a slower rate must be set after
  // Configure.
  m_flags = 0;
  m_tick = 0;
  m_frame = 0;
  m_ticks_per_frame = 1;
  m_origin_x = 0;
  m_origin_y = 0;
  m_cell_w = static_cast<uint32_t>(cell.w);
  m_cell_h = static_cast<uint32_t>(cell.h);
  // Only whole cells count: an image of 100 x 70 with cells of 32 x 32 gives 3 columns and 2 rows,
  // so 6 frames, and the spare pixels at the right and bottom are never shown.
  m_columns = static_cast<uint32_t>(image.w) / m_cell_w;
  m_frame_count = static_cast<uint32_t>(image.h) / m_cell_h * m_columns;
  return true;
}

int FrameStepper::Advance() {
  if (m_frame_count == 0) return 0;
  const uint32_t before = m_frame;
  // With 6 frames, a looping stepper goes from 5 to 0. Without kLoop it stops at 5 and sets kHeld
  // on arrival, after which Step does nothing.
  if (m_flags & kLoop) {
    m_frame = (m_frame + 1u) % m_frame_count;
  } else {
    m_frame = m_frame + 1u < m_frame_count ? m_frame + 1u : m_frame_count - 1u;
    if (m_frame == m_frame_count - 1u) m_flags |= kHeld;
  }
  // A loop of a single frame lands on itself and reports 0, so no redraw is asked for.
  return m_frame != before ? 1 : 0;
}

int FrameStepper::Step() {
  if (m_flags & kHeld) return 0;
  // With m_ticks_per_frame at 3 the frame moves on every third call; 0 and 1 both move it on each
  // call.
  if (++m_tick < m_ticks_per_frame) return 0;
  m_tick = 0;
  return Advance();
}

// The counterpart of Step: it moves only a held stepper, and at once, without counting ticks.
int FrameStepper::StepHeld() { return (m_flags & kHeld) ? Advance() : 0; }

IntRect FrameStepper::GetCellRect() const {
  // A stepper that was never configured has no columns; it yields the cell at the origin instead
  // of dividing by zero.
  if (m_columns == 0)
    return IntRect{m_origin_x, m_origin_y, static_cast<int32_t>(m_cell_w), static_cast<int32_t>(m_cell_h)};
  // Cells run left to right, then down: with 3 columns of 32 x 32 cells, frame 4 is column 1, row
  // 1, at (32, 32) plus the origin. The unsigned sum still gives the right result for a negative
  // origin once cast back.
  const uint32_t x = (m_frame % m_columns) * m_cell_w + static_cast<uint32_t>(m_origin_x);
  const uint32_t y = (m_frame / m_columns) * m_cell_h + static_cast<uint32_t>(m_origin_y);
  return IntRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(m_cell_w),
                 static_cast<int32_t>(m_cell_h)};
}

// ---- CImageSprite ----

CImageSprite::~CImageSprite() {
  FreeOwnSurface();
  LeaveScreen(this);
}

void CImageSprite::FreeOwnSurface() {
  COrvexSurface* own = m_p_own_surface;
  if (own == nullptr) return;
  m_p_own_surface = nullptr;
  // The sprite must not keep drawing from a surface about to be deleted; a source that is some
  // other surface stays.
  if (m_blit.m_p_source == own) m_blit.m_p_source = nullptr;
  DeleteSurface(own);
}

int CImageSprite::Create(hvgl::IMemoryAllocator* allocator, IntPoint pos, uint32_t z, IntSize size, CView* owner,
                         int flag) {
  // The old surface goes before the new one is made, so when the allocation fails the sprite is
  // left without a surface of its own.
  FreeOwnSurface();
  m_p_allocator = allocator;
  COrvexSurface* surface = NewOwnSurface(allocator, size);
  if (surface == nullptr) return 0;
  surface->Clear();
  if (flag != 0) {
    surface->m_flags |= kSurfaceGlyphRenderer;
  } else {
    surface->m_flags &= ~kSurfaceGlyphRenderer;
  }
  m_p_own_surface = surface;
  ReconfigureSprite(this, z, {pos.x, pos.y, size.w, size.h}, owner, kOpAlphaBlend);
  ShowSource(this, surface, {0, 0, size.w, size.h});
  return 1;
}

int CImageSprite::CreateFromPart(IntPoint pos, uint32_t z, int part, CView* owner, hvgl::IMemoryAllocator* allocator) {
  m_p_allocator = allocator;
  IntRect rect{0, 0, 0, 0};
  COrvexSurface* sheet = GetImagePart(part, &rect);
  // The sheet is borrowed, so m_p_own_surface stays null and the destructor will not free an image
  // that other sprites may share.
  FreeOwnSurface();
  if (sheet == nullptr) {
    // An unknown part clears the source, so the sprite does not go on showing its previous
    // picture.
    m_blit.m_p_source = nullptr;
    return 0;
  }
  ReconfigureSprite(this, z, {pos.x, pos.y, rect.w, rect.h}, owner, kOpAlphaBlend);
  ShowSource(this, sheet, rect);
  return 1;
}

COrvexSurface* CImageSprite::SetPart(int part) {
  IntRect rect{0, 0, 0, 0};
  COrvexSurface* sheet = GetImagePart(part, &rect);
  FreeOwnSurface();
  if (sheet == nullptr) {
    m_blit.m_p_source = nullptr;
    return nullptr;
  }
  // Only size and source change here; position, z and owner stay as they were, unlike in
  // CreateFromPart.
  SetSize(IntSize{rect.w, rect.h});
  ShowSource(this, sheet, rect);
  return sheet;
}

void CImageSprite::Release() {
  FreeOwnSurface();
  // Leaving the screen comes before Reset, while m_p_screen still names the screen.
  LeaveScreen(this);
  Reset();
}

// ---- CFontSprite ----

CFontSprite::~CFontSprite() {
  COrvexSurface* own = m_p_own_surface;
  m_p_own_surface = nullptr;
  DeleteSurface(own);
  LeaveScreen(this);
}

int CFontSprite::Create(hvgl::IMemoryAllocator* allocator, IntPoint pos, uint32_t z, IntSize size, CView* owner) {
  COrvexSurface* old = m_p_own_surface;
  m_p_own_surface = nullptr;
  if (m_blit.m_p_source == old) m_blit.m_p_source = nullptr;
  DeleteSurface(old);
  m_p_allocator = allocator;
  COrvexSurface* surface = NewOwnSurface(allocator, size);
  if (surface == nullptr) return 0;
  // Here the glyph flag is always set, where CImageSprite::Create leaves it to the caller, and the
  // sprite blends with kAlphaBlendMax.
  surface->m_flags |= kSurfaceGlyphRenderer;
  m_p_own_surface = surface;
  ReconfigureSprite(this, z, {pos.x, pos.y, size.w, size.h}, owner, kOpAlphaBlendMax);
  ShowSource(this, surface, {0, 0, size.w, size.h});
  return 1;
}

void CFontSprite::Release() {
  COrvexSurface* own = m_p_own_surface;
  m_p_own_surface = nullptr;
  if (m_blit.m_p_source == own) m_blit.m_p_source = nullptr;
  DeleteSurface(own);
  LeaveScreen(this);
  Reset();
}

// ---- CAlphaSprite ----

int CAlphaSprite::IsSurfaceMarked() {
  const COrvexSurface* source = m_blit.m_p_source;
  // Without a source the answer is 0, even if the mask surface carries the mark.
  if (source == nullptr) return 0;
  if (source->m_flags & kSurfaceTextMark) return 1;
  return m_p_mask_surface != nullptr && (m_p_mask_surface->m_flags & kSurfaceTextMark) ? 1 : 0;
}

void CAlphaSprite::SetSurfaceMark(int flag) {
  // The mark is stored on the surfaces and not in the sprite, so any other sprite using the same
  // surface sees it too.
  for (COrvexSurface* s : {m_blit.m_p_source, m_p_mask_surface}) {
    if (s == nullptr) continue;
    if (flag != 0) {
      s->m_flags |= kSurfaceTextMark;
    } else {
      s->m_flags &= static_cast<uint16_t>(~kSurfaceTextMark);
    }
  }
}

void CAlphaSprite::Release() {
  // Neither the source nor the mask surface is deleted, since this class does not own them.
  LeaveScreen(this);
  Reset();
  SetMaskRect({0, 0, 0, 0});
}

void CAlphaSprite::SetMaskRect(const IntRect& r) {
  if (m_mask_x != r.x) m_mask_x = r.x;
  if (m_mask_y != r.y) m_mask_y = r.y;
  if (m_mask_w != r.w) m_mask_w = r.w;
  if (m_mask_h != r.h) m_mask_h = r.h;
}

// ---- CAnimeSprite ----

void CAnimeSprite::Setup(CView* owner, const IntRect& rect, uint32_t z) {
  // Without a system object the allocator is null, and SetImage then makes no stepper. The sprite
  // starts hidden, so the caller has to show it.
  m_p_allocator = hvgl::g_hvgl_system != nullptr ? hvgl::g_hvgl_system->allocator() : nullptr;
  ReconfigureSprite(this, z, rect, owner, kOpAlphaBlend);
  SetVisible(false);
}

void CAnimeSprite::FreeStepper(FrameStepper** stepper) {
  if (*stepper == nullptr) return;
  if (m_p_allocator != nullptr) m_p_allocator->Free(*stepper);
  *stepper = nullptr;
}

void CAnimeSprite::SetImage(COrvexSurface* image, IntSize cell) {
  // The old stepper is dropped before anything is checked, so a null image or a cell larger than
  // the image ends the animation, while the source shown so far stays.
  FreeStepper(&m_p_image_stepper);
  if (image == nullptr || m_p_allocator == nullptr) return;
  void* block = m_p_allocator->Alloc(static_cast<int>(sizeof(FrameStepper)), &kSpriteKindTag);
  if (block == nullptr) return;
  auto* stepper = new (block) FrameStepper();
  if (!stepper->Configure(cell, {image->m_width, image->m_height})) {
    m_p_allocator->Free(block);
    return;
  }
  m_p_image_stepper = stepper;
  ShowSource(this, image, stepper->GetCellRect());
}

void CAnimeSprite::ApplyFrame() {
  if (m_p_image_stepper != nullptr) {
    const IntRect r = m_p_image_stepper->GetCellRect();
    // SetSpriteSource is called only when the cell differs from the one already shown.
    if (m_blit.m_src_x != r.x || m_blit.m_src_y != r.y || m_blit.m_src_w != r.w || m_blit.m_src_h != r.h) {
      SetSpriteSource(this, r);
    }
  }
  if (m_p_mask_stepper != nullptr) SetMaskRect(m_p_mask_stepper->GetCellRect());
}

int CAnimeSprite::AttachToScreen(int) {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  if (screen == nullptr) return 0;
  if (!AddSpriteToScreen(this, screen)) return 0;
  // Recorded only after the sprite was added, so DetachFromScreen never asks a screen to remove a
  // sprite it refused.
  m_p_screen = screen;
  return 1;
}

int CAnimeSprite::DetachFromScreen() {
  if (m_p_screen == nullptr) return 1;
  COrvexSpriteManager* screen = m_p_screen;
  m_p_screen = nullptr;
  return RemoveSpriteFromScreen(this, screen) ? 1 : 0;
}

int CAnimeSprite::Tick() {
  int changed = 0;
  // Both steppers are stepped whatever the other returns, so image and mask can run at different
  // speeds, and the rectangles are applied once for both.
  if (m_p_image_stepper != nullptr) changed |= m_p_image_stepper->Step();
  if (m_p_mask_stepper != nullptr) changed |= m_p_mask_stepper->Step();
  if (changed) ApplyFrame();
  return changed;
}

void CAnimeSprite::StepHeld() {
  int changed = 0;
  if (m_p_image_stepper != nullptr) changed |= m_p_image_stepper->StepHeld();
  if (m_p_mask_stepper != nullptr) changed |= m_p_mask_stepper->StepHeld();
  if (changed) ApplyFrame();
}

void CAnimeSprite::Release() {
  // The steppers go first, because freeing them needs m_p_allocator and the base Release resets
  // the sprite.
  FreeStepper(&m_p_image_stepper);
  FreeStepper(&m_p_mask_stepper);
  CAlphaSprite::Release();
}
