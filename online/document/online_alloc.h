// The allocator of the service client's objects and records: the "online
// service client" pool once InitOnlineClient ran, a test's own heap, or the
// plain heap before either. Every block carries category 37.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"

namespace online {

hvgl::IMemoryAllocator* OnlineAllocator();
void SetOnlineAllocator(hvgl::IMemoryAllocator* allocator);
// Tests: their own heap (null: back to the plain heap).
void SetOnlineAllocatorForTesting(hvgl::IMemoryAllocator* allocator);

void* OnlineAlloc(std::size_t size);
void OnlineFree(void* p);
// OnlineAlloc, falling back on the plain heap when the allocator is full
// (a large reply then still decodes); null only when both are exhausted.
void* OnlineAllocOrHeap(std::size_t size);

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

// The records' and the client's lists: their storage comes from the online
// allocator too.
template <class T>
struct OnlineStlAllocator {
  using value_type = T;
  OnlineStlAllocator() noexcept = default;
  template <class U>
  OnlineStlAllocator(const OnlineStlAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    void* p = OnlineAllocOrHeap(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { OnlineFree(p); }
  friend bool operator==(const OnlineStlAllocator&, const OnlineStlAllocator&) noexcept { return true; }
};

template <class T>
using OnlineVector = std::vector<T, OnlineStlAllocator<T>>;

}  // namespace online
