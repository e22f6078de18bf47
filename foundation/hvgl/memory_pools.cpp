/*
 * Carves the program's memory pools out of one system heap. Each pool is a locked heap that starts
 * without a buffer, so requests to it fail until CreateMemoryPools attaches one. A shared index
 * ties together a pool, its size and its buffer.
 */
#include "foundation/hvgl/memory_pools.h"

// Constant initialization makes the pools valid objects before any dynamic initializer runs.
constinit hvgl::CSafeMemoryAllocator g_memory_pool1;
constinit hvgl::CSafeMemoryAllocator g_memory_pool2;
constinit hvgl::CSafeMemoryAllocator g_memory_pool3;
constinit hvgl::CSafeMemoryAllocator g_memory_pool4;
constinit hvgl::CSafeMemoryAllocator g_memory_pool5;
constinit hvgl::CSafeMemoryAllocator g_memory_pool6;
constinit hvgl::CSafeMemoryAllocator g_memory_pool7;
constinit hvgl::CSafeMemoryAllocator g_memory_pool8;
constinit hvgl::CSafeMemoryAllocator g_memory_pool9;
constinit hvgl::CSafeMemoryAllocator g_memory_pool10;
constinit hvgl::CSafeMemoryAllocator g_memory_pool11;
constinit hvgl::CSafeMemoryAllocator g_memory_pool12;
constinit hvgl::CSafeMemoryAllocator g_memory_pool13;
constinit hvgl::CSafeMemoryAllocator g_memory_pool14;
constinit hvgl::CSafeMemoryAllocator g_memory_pool15;
constinit hvgl::CSafeMemoryAllocator g_memory_pool16;
constinit hvgl::CSafeMemoryAllocator g_memory_pool17;

// Index i holds pool i + 1: index 0 is g_memory_pool1.
constinit const std::array<hvgl::CSafeMemoryAllocator*, kMemoryPoolCount> g_memory_pools = {
    &g_memory_pool1,  &g_memory_pool2,  &g_memory_pool3,  &g_memory_pool4,  &g_memory_pool5,  &g_memory_pool6,
    &g_memory_pool7,  &g_memory_pool8,  &g_memory_pool9,  &g_memory_pool10, &g_memory_pool11, &g_memory_pool12,
    &g_memory_pool13, &g_memory_pool14, &g_memory_pool15, &g_memory_pool16, &g_memory_pool17,
};

constinit std::array<void*, kMemoryPoolCount> g_memory_pool_buffers = {};

// A failed allocation doesn't stop the loop, so later, perhaps smaller, pools still get memory; a
// null allocator detaches every pool and returns false.
bool CreateMemoryPools(hvgl::IMemoryAllocator* system_allocator) {
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
  bool all = true;
  for (int i = 0; i < kMemoryPoolCount; ++i) {
    const int size = kMemoryPoolSizes[static_cast<size_t>(i)];
    void* block = system_allocator ? system_allocator->Alloc(size, &tag) : nullptr;
    g_memory_pool_buffers[static_cast<size_t>(i)] = block;
    if (block == nullptr) {
      // Drops any earlier buffer, so the pool refuses requests.
      g_memory_pools[static_cast<size_t>(i)]->Detach();
      all = false;
      continue;
    }
    // The pool's bookkeeping lives inside block, leaving less than size for payloads.
    g_memory_pools[static_cast<size_t>(i)]->Initialize(block, size, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                                       kMemoryPoolBucketCount);
  }
  return all;
}
