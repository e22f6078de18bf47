// The allocator of the service client's objects and records: the "online
// service client" pool once InitOnlineClient ran, a test's own heap, or the
// plain heap before either. Every block carries category 37.
#pragma once

#include <new>
#include <utility>

#include "foundation/hvgl/memory_allocator.h"

namespace online {

hvgl::IMemoryAllocator* OnlineAllocator();
void SetOnlineAllocator(hvgl::IMemoryAllocator* allocator);
// Tests: their own heap (null: back to the plain heap).
void SetOnlineAllocatorForTesting(hvgl::IMemoryAllocator* allocator);

void* OnlineAlloc(std::size_t size);
void OnlineFree(void* p);

template <class T, class... Args>
T* NewOnline(Args&&... args) {
  void* p = OnlineAlloc(sizeof(T));
  if (p == nullptr) return nullptr;
  return new (p) T(std::forward<Args>(args)...);
}

template <class T>
void DeleteOnline(T* p) {
  if (p == nullptr) return;
  p->~T();
  OnlineFree(p);
}

}  // namespace online
