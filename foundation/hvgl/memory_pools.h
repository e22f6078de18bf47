// The seventeen memory pools: locked heaps that each take one large block
// from the system allocator at start-up and serve one group of users.
#pragma once

#include <array>

#include "foundation/hvgl/memory_allocator.h"

inline constexpr int kMemoryPoolCount = 17;

// Build-time size of the general pool (pool 8); it is raised to at least
// 56 MiB.
inline constexpr int kGeneralPoolBaseSize = 0x15A00070;

// Buffer sizes of pools 1..17 (index 0 is pool 1).
inline constexpr std::array<int, kMemoryPoolCount> kMemoryPoolSizes = {
    0x100000,                                                             // 1: resource archive directories
    0x1E00000,                                                            // 2: resource cache
    0x1C00000,                                                            // 3: shared working buffers
    0x5A00000,                                                            // 4: image-part atlas
    0x100000,                                                             // 5: block tables of the keyed chunk files
    0x1900000,                                                            // 6: shared scratch surfaces
    0x168000,                                                             // 7: loading indicator
    kGeneralPoolBaseSize > 0x3800000 ? kGeneralPoolBaseSize : 0x3800000,  // 8: general pool
    0x2200000,                                                            // 9: effect animations
    0x2800000,                                                            // 10: sound
    0x1000000,                                                            // 11: image banks and image cache
    0xC00000,                                                             // 12: start-up logo sequence
    0x100000,                                                             // 13: reserved, unused
    0x200000,  // 14: online scenes and the peer-to-peer library
    0x200000,  // 15: message manager
    0x400000,  // 16: online service client
    0x600000,  // 17: online login dialogs and data records
};

constexpr long long MemoryPoolTotalSize() {
  long long total = 0;
  for (int size : kMemoryPoolSizes) total += size;
  return total;
}
static_assert(kMemoryPoolSizes[7] == 362807408);
static_assert(MemoryPoolTotalSize() == 670466160);

// Every pool heap uses 16-byte alignment and 16 buckets of 16-byte steps.
inline constexpr int kMemoryPoolAlignmentShift = 4;
inline constexpr int kMemoryPoolBucketShift = 4;
inline constexpr int kMemoryPoolBucketCount = 16;

extern hvgl::CSafeMemoryAllocator g_memory_pool1;
extern hvgl::CSafeMemoryAllocator g_memory_pool2;
extern hvgl::CSafeMemoryAllocator g_memory_pool3;
extern hvgl::CSafeMemoryAllocator g_memory_pool4;
extern hvgl::CSafeMemoryAllocator g_memory_pool5;
extern hvgl::CSafeMemoryAllocator g_memory_pool6;
extern hvgl::CSafeMemoryAllocator g_memory_pool7;
extern hvgl::CSafeMemoryAllocator g_memory_pool8;
extern hvgl::CSafeMemoryAllocator g_memory_pool9;
extern hvgl::CSafeMemoryAllocator g_memory_pool10;
extern hvgl::CSafeMemoryAllocator g_memory_pool11;
extern hvgl::CSafeMemoryAllocator g_memory_pool12;
extern hvgl::CSafeMemoryAllocator g_memory_pool13;
extern hvgl::CSafeMemoryAllocator g_memory_pool14;
extern hvgl::CSafeMemoryAllocator g_memory_pool15;
extern hvgl::CSafeMemoryAllocator g_memory_pool16;
extern hvgl::CSafeMemoryAllocator g_memory_pool17;

// Pools 1..17 in order (index 0 is pool 1).
extern const std::array<hvgl::CSafeMemoryAllocator*, kMemoryPoolCount> g_memory_pools;
// The block each pool took from the system allocator; null when it got none.
// Pools keep their blocks until the process ends.
extern std::array<void*, kMemoryPoolCount> g_memory_pool_buffers;

// Gives every pool its buffer, in pool order: a block of the pool's size from
// `system_allocator` (tag category 37), over which the pool is initialised.
// A block that cannot be taken leaves its pool without memory, and every
// allocation from that pool fails. True when all seventeen got their block.
bool CreateMemoryPools(hvgl::IMemoryAllocator* system_allocator);
