/*
 * Runs four threads through random allocations, frees and reallocations on one shared pool. Each
 * thread stamps its blocks with a fill byte and checks that byte before it frees or resizes a
 * block. The threads count problems in their own counters, which the main thread reads only after
 * joining them. The pool must then be empty again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kSteps = 2000;
#else
constexpr int kSteps = 10000;
#endif

struct Block {
  uint8_t* p;
  int size;
  uint8_t fill;
};

// Each thread allocates, frees and reallocates its own blocks on one shared
// locked pool and checks that no other thread wrote into them.
void Churn(hvgl::CSafeMemoryAllocator* pool, uint32_t seed, int* corrupt, int* failures) {
  std::mt19937 rng(seed);
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, static_cast<int16_t>(seed), 0};
  std::vector<Block> live;
  auto fill = [](const Block& b) { std::memset(b.p, b.fill, static_cast<size_t>(b.size)); };
  auto intact = [](const Block& b, int n) {
    for (int i = 0; i < n; ++i) {
      if (b.p[i] != b.fill) return false;
    }
    return true;
  };
  for (int step = 0; step < kSteps; ++step) {
    const uint32_t op = rng() % 8;
    // About one draw in 16 gives a size of 1 to 20000, the others 1 to 300; zero never occurs.
    const int size = 1 + static_cast<int>(rng() % (rng() % 16 == 0 ? 20000 : 300));
    if (live.empty() || op < 3) {
      void* p = op == 1 ? pool->AllocAligned(size, 64, &tag) : pool->Alloc(size, &tag);
      if (p == nullptr) {
        ++*failures;
        continue;
      }
      // The low bit is set so the fill is never zero, and memory that was cleared by mistake shows
      // up as corruption.
      live.push_back({static_cast<uint8_t*>(p), size, static_cast<uint8_t>(rng() | 1)});
      fill(live.back());
      continue;
    }
    const size_t i = rng() % live.size();
    Block& b = live[i];
    if (!intact(b, b.size)) ++*corrupt;
    if (op < 6) {
      // b refers to live[i], so the block must be freed before the last entry overwrites that
      // slot.
      pool->Free(b.p);
      live[i] = live.back();
      live.pop_back();
    } else {
      auto* q = static_cast<uint8_t*>(pool->Realloc(b.p, size, &tag));
      if (q == nullptr) {
        ++*failures;
        continue;
      }
      b.p = q;
      // Only the common prefix must survive: going from 100 to 250 bytes or back checks 100.
      // b.size must still hold the old size here.
      if (!intact(b, size < b.size ? size : b.size)) ++*corrupt;
      b.size = size;
      fill(b);
    }
  }
  for (const Block& b : live) pool->Free(b.p);
}

TEST(SafeMemoryAllocatorThreads, FourThreadsShareOnePool) {
  constexpr int kBytes = 8 << 20;
  void* buffer = std::aligned_alloc(64, kBytes);
  {
    // The inner scope destroys the pool before the buffer under it is freed.
    hvgl::CSafeMemoryAllocator pool;
    ASSERT_TRUE(pool.Initialize(buffer, kBytes, 4, 4, 16));
    int corrupt[4] = {};
    int failures[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back(Churn, &pool, 100u + static_cast<uint32_t>(t), &corrupt[t], &failures[t]);
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) {
      EXPECT_EQ(corrupt[t], 0) << t;
      EXPECT_EQ(failures[t], 0) << t;
    }
    EXPECT_EQ(pool.CheckHeapForTesting(), "");
    EXPECT_EQ(pool.GetUsedSize(), 0);
    EXPECT_EQ(pool.CountUsedBlocks(), 0);
    EXPECT_EQ(pool.GetRejectedPointerCount(), 0);
    // A single free block of this size means the freed neighbours were merged again.
    EXPECT_EQ(pool.GetMaxFreeBlockSize(), pool.GetCapacity() - 16);
  }
  std::free(buffer);
}

}  // namespace
