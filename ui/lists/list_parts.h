// Helpers the list windows share: parts made in an allocator block, free
// sprites on the topmost sprite screen and surfaces of their own.
//
// Window's thread only.
#pragma once

#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/blit_interface/geometry.h"

class COrvexSprite;
class COrvexSurface;

namespace list_parts {

inline constexpr hvgl::AllocTag kListTag{hvgl::kAllocCategoryGame, 38, 0};

template <typename T, typename... A>
T* New(hvgl::IMemoryAllocator* allocator, A... args) {
  if (allocator == nullptr) return nullptr;
  void* block = allocator->Alloc(static_cast<int>(sizeof(T)), &kListTag);
  return block != nullptr ? ::new (block) T(args...) : nullptr;
}

template <typename T>
void Free(T** object, hvgl::IMemoryAllocator* allocator) {
  T* p = *object;
  if (p == nullptr) return;
  *object = nullptr;
  p->~T();
  if (allocator != nullptr) allocator->Free(p);
}

// The system allocator when `allocator` is null.
hvgl::IMemoryAllocator* OrSystem(hvgl::IMemoryAllocator* allocator);
// Registers the sprite with the topmost screen unless it is registered;
// false without a screen.
bool AttachToTopScreen(COrvexSprite* sprite);
void DetachFromScreen(COrvexSprite* sprite);
// A sprite showing the whole surface with the operator, hidden; removed
// from its screen, reset and freed by FreeSprite.
COrvexSprite* NewSprite(hvgl::IMemoryAllocator* allocator, COrvexSurface* surface, uint32_t z, int op);
void FreeSprite(COrvexSprite** sprite, hvgl::IMemoryAllocator* allocator);
// A cleared w x h surface from the allocator, null for an empty size or a
// failed allocation; DeleteSurface ends it.
COrvexSurface* NewSurface(hvgl::IMemoryAllocator* allocator, IntSize size);
void FreeSurface(COrvexSurface** surface);
// Shows the source rectangle of the sprite's surface at `dst` (screen or
// owner coordinates), cut to the rows band [top, bottom); hidden when
// nothing of it is left.
void PlaceClipped(COrvexSprite* sprite, const IntRect& dst, const IntRect& src, int top, int bottom);

}  // namespace list_parts
