// Objects a widget makes for its parts in its own allocator: constructed in
// place, destroyed and given back to the same allocator.
#pragma once

#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/sprites/sprite.h"
#include "ui/sprites/sprite_kinds.h"

namespace view_parts {

inline constexpr hvgl::AllocTag kPartTag{hvgl::kAllocCategoryGame, 0, 0};

// Null for a null allocator or when it is exhausted.
template <typename T>
T* New(hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr) return nullptr;
  void* block = allocator->Alloc(static_cast<int>(sizeof(T)), &kPartTag);
  return block != nullptr ? ::new (block) T() : nullptr;
}

// Clears the slot first; nothing for an empty slot.
template <typename T>
void Delete(T** slot, hvgl::IMemoryAllocator* allocator) {
  T* p = *slot;
  if (p == nullptr) return;
  *slot = nullptr;
  p->~T();
  if (allocator != nullptr) allocator->Free(p);
}

// Registers the sprite with the topmost sprite screen; true when it is
// registered (already or now) or null.
inline bool AttachToTopScreen(COrvexSprite* sprite) {
  if (sprite == nullptr || sprite->m_p_screen != nullptr) return true;
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  if (screen == nullptr || !AddSpriteToScreen(sprite, screen)) return false;
  sprite->m_p_screen = screen;
  return true;
}

// Releases the sprite (its own surface, its screen) and deletes it.
inline void DeleteImageSprite(CImageSprite** sprite, hvgl::IMemoryAllocator* allocator) {
  if (*sprite != nullptr) (*sprite)->Release();
  Delete(sprite, allocator);
}

}  // namespace view_parts
