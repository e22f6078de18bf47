// The login dialogs' shared parts: their text sprites and the sprites
// they register with the topmost sprite screen beside their views.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/sprites/sprite.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/view_parts.h"

class CView;

namespace login_parts {

// A glyph-rendering sprite at rect from the allocator; null when it cannot
// be made.
inline CFontSprite* NewTextSprite(hvgl::IMemoryAllocator* allocator, CView* owner, uint32_t z, const IntRect& rect) {
  CFontSprite* sprite = NewFrom<CFontSprite>(allocator);
  if (sprite == nullptr) return nullptr;
  if (sprite->Create(allocator, {rect.x, rect.y}, z, {rect.w, rect.h}, owner) != 1) {
    FreeTo(&sprite, allocator);
    return nullptr;
  }
  return sprite;
}

// Releases the sprite and gives its block back; nothing for an empty slot.
template <typename T>
void ReleaseSprite(T** sprite, hvgl::IMemoryAllocator* allocator) {
  if (*sprite != nullptr) (*sprite)->Release();
  FreeTo(sprite, allocator);
}

// Registers with (or leaves) the topmost sprite screen; true when done or
// nothing to do.
inline bool AttachSprite(COrvexSprite* s) { return view_parts::AttachToTopScreen(s); }

inline bool DetachSprite(COrvexSprite* s) {
  if (s == nullptr || s->m_p_screen == nullptr) return true;
  COrvexSpriteManager* screen = s->m_p_screen;
  s->m_p_screen = nullptr;
  return RemoveSpriteFromScreen(s, screen);
}

}  // namespace login_parts
