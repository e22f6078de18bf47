// Objects a widget makes inside its owner allocator's blocks (tag category
// 37) and destroys again: the placement forms the dialogs share.
//
// Window's thread only.
#pragma once

#include <new>

#include "foundation/hvgl/memory_allocator.h"

inline constexpr hvgl::AllocTag kOwnedObjectTag{hvgl::kAllocCategoryGame, 0, 0};

// A value-initialised T in a block of the allocator; null without one or
// when the block cannot be had.
template <typename T>
T* NewFrom(hvgl::IMemoryAllocator* allocator, const hvgl::AllocTag& tag = kOwnedObjectTag) {
  if (allocator == nullptr) return nullptr;
  void* block = allocator->Alloc(static_cast<int>(sizeof(T)), &tag);
  return block != nullptr ? ::new (block) T() : nullptr;
}

// Destroys *object, returns its block and sets the pointer to null; a null
// pointer is ignored.
template <typename T>
void FreeTo(T** object, hvgl::IMemoryAllocator* allocator) {
  T* p = *object;
  if (p == nullptr) return;
  *object = nullptr;
  p->~T();
  if (allocator != nullptr) allocator->Free(p);
}
