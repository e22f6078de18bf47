// Objects a widget makes for its parts in its own allocator: constructed in
// place, destroyed and given back to the same allocator.
#pragma once

#include <new>

#include "foundation/hvgl/memory_allocator.h"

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

}  // namespace view_parts
