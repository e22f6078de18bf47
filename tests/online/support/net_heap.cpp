/*
 * Wraps a pool heap over its own buffer, counting traffic and failing one chosen allocation before
 * it reaches the pool.
 */
#include "tests/online/support/net_heap.h"

#include "foundation/hvgl/memory_pools.h"

namespace orvex::test {

NetHeap::NetHeap(int size) : buffer_(new unsigned char[static_cast<size_t>(size) + 64]) {
  // The pools' own layout, on a 64-byte boundary.
  auto address = reinterpret_cast<uintptr_t>(buffer_.get());
  // The 64 spare bytes cover the shift: an address 16 past a boundary moves by 48, an aligned one
  // by 0.
  unsigned char* aligned = buffer_.get() + ((64 - address % 64) % 64);
  heap_.Initialize(aligned, size, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift, kMemoryPoolBucketCount);
}

NetHeap::~NetHeap() { heap_.Detach(); }

void NetHeap::FailAt(int64_t k) {
  calls_.store(0);
  fail_at_.store(k);
}

bool NetHeap::Fails() {
  // Counts from 1, so FailAt(1) fails the very next call and later ones succeed.
  const int64_t n = calls_.fetch_add(1) + 1;
  const int64_t k = fail_at_.load();
  return k != 0 && n == k;
}

void* NetHeap::Alloc(int size, const hvgl::AllocTag* tag) {
  if (Fails()) return nullptr;
  void* p = heap_.Alloc(size, tag);
  if (p) allocations_.fetch_add(1);
  return p;
}

void* NetHeap::AllocAligned(int size, int alignment, const hvgl::AllocTag* tag) {
  if (Fails()) return nullptr;
  void* p = heap_.AllocAligned(size, alignment, tag);
  if (p) allocations_.fetch_add(1);
  return p;
}

void NetHeap::Free(void* p) {
  // Uncounted, which keeps Outstanding balanced.
  if (!p) return;
  frees_.fetch_add(1);
  heap_.Free(p);
}

}  // namespace orvex::test
