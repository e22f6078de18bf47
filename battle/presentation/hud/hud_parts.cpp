/*
 * Helpers that create HUD sprites hidden, blit whole or partial atlas parts onto surfaces, and
 * attach a view's sprites once its root window is open.
 */
#include "battle/presentation/hud/hud_parts.h"

#include "graphics/blit_interface/blit_params.h"
#include "graphics/images/image_atlas.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/fills.h"
#include "graphics/view/view.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

void HudPartSprite(CImageSprite* s, IntPoint at, uint32_t z, int32_t part, CView* window,
                   hvgl::IMemoryAllocator* allocator) {
  if (s->CreateFromPart(at, z, part, window, allocator) != 0) AttachToTopmostScreen(s);
  // Hidden whether or not creation succeeded, so the caller must show it.
  s->SetVisible(false);
}

void HudBlit(COrvexSurface* dst, COrvexSurface* src, IntRect from, IntRect to, int op, int32_t opacity, uint32_t tint,
             int geometry) {
  if (dst == nullptr || dst->m_pixels == nullptr) return;
  // Opacity keeps only its low byte: 255 stays 255, but 256 would become 0.
  BlitSurfaceEx(to, from, dst, src, static_cast<uint8_t>(opacity), tint, geometry, op);
}

void HudBlitPart(COrvexSurface* dst, int32_t part, IntRect from_in_part, IntPoint at, int op, uint32_t tint) {
  IntRect r{};
  COrvexSurface* sheet = GetImagePart(part, &r);
  if (sheet == nullptr) return;
  // Width alone selects the whole part; x, y and height are then ignored.
  if (from_in_part.w <= 0) from_in_part = {0, 0, r.w, r.h};
  // With the part at (100, 40) in its sheet, an offset of (8, 0) reads from (108, 40).
  HudBlit(dst, sheet, {r.x + from_in_part.x, r.y + from_in_part.y, from_in_part.w, from_in_part.h},
          {at.x, at.y, from_in_part.w, from_in_part.h}, op, 255, tint);
}

void AttachSpritesIfWindowOpen(CView* view) {
  CView* root = GetRootView(view);
  if (root != nullptr && root != view && root->IsWindow() && (root->m_flags & kViewOpenOrPressed) != 0)
    view->AttachSprites();
}

}  // namespace battle
