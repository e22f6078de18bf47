/*
 * Makes, places and frees the sprites and surfaces the lists draw with, using the allocator the
 * caller passes in. A new sprite starts hidden; AttachToTopScreen registers it with a screen and
 * PlaceClipped shows the part of it that fits a band of rows. The free functions take the address
 * of the caller's pointer and null it, so a second call does nothing.
 */
#include "ui/lists/list_parts.h"

#include "foundation/hvgl/system.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/skin/labels.h"
#include "graphics/sprites/sprite.h"

namespace list_parts {

hvgl::IMemoryAllocator* OrSystem(hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  return allocator;
}

bool AttachToTopScreen(COrvexSprite* sprite) {
  // A sprite that already has a screen counts as success and stays on that one, even if another
  // screen is topmost by now.
  if (sprite == nullptr || sprite->m_p_screen != nullptr) return sprite != nullptr;
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  if (screen == nullptr || !AddSpriteToScreen(sprite, screen)) return false;
  sprite->m_p_screen = screen;
  return true;
}

void DetachFromScreen(COrvexSprite* sprite) {
  if (sprite == nullptr || sprite->m_p_screen == nullptr) return;
  COrvexSpriteManager* screen = sprite->m_p_screen;
  // Cleared first, so the sprite no longer names a screen while it is being removed from it.
  sprite->m_p_screen = nullptr;
  RemoveSpriteFromScreen(sprite, screen);
}

COrvexSprite* NewSprite(hvgl::IMemoryAllocator* allocator, COrvexSurface* surface, uint32_t z, int op) {
  if (surface == nullptr) return nullptr;
  COrvexSprite* sprite = New<COrvexSprite>(allocator);
  if (sprite == nullptr) return nullptr;
  SetupSprite(surface, sprite, z, nullptr, op);
  sprite->SetVisible(false);
  return sprite;
}

void FreeSprite(COrvexSprite** sprite, hvgl::IMemoryAllocator* allocator) {
  if (*sprite == nullptr) return;
  DetachFromScreen(*sprite);
  (*sprite)->Reset();
  Free(sprite, allocator);
}

COrvexSurface* NewSurface(hvgl::IMemoryAllocator* allocator, IntSize size) {
  if (size.w <= 0 || size.h <= 0) return nullptr;
  return NewOwnedSurface(size.w, size.h, allocator);
}

void FreeSurface(COrvexSurface** surface) {
  if (*surface == nullptr) return;
  DeleteSurface(*surface);
  *surface = nullptr;
}

void PlaceClipped(COrvexSprite* sprite, const IntRect& dst, const IntRect& src, int top, int bottom) {
  if (sprite == nullptr) return;
  if (dst.w <= 0 || dst.h <= 0 || dst.y + dst.h <= top || dst.y >= bottom) {
    sprite->SetVisible(false);
    return;
  }
  // Rows are cut one for one, which suits a source and destination of equal height. With dst.y 10,
  // height 20 and the band [15, 25), the first cut takes 5 rows off the top of both, the second 5
  // off the bottom, leaving 10 rows at y 15.
  IntRect d = dst;
  IntRect s = src;
  if (d.y < top) {
    const int cut = top - d.y;
    d.y += cut;
    d.h -= cut;
    s.y += cut;
    s.h -= cut;
  }
  if (d.y + d.h > bottom) {
    const int cut = d.y + d.h - bottom;
    d.h -= cut;
    s.h -= cut;
  }
  sprite->SetRectNonVirtual(d);
  SetSpriteSource(sprite, s);
  sprite->SetVisible(true);
}

}  // namespace list_parts
