#include "app/program_battle_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"
#include "platform/memory.h"

namespace {

constexpr hvgl::AllocTag kGame{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kArenaSize = static_cast<int>(battle::kBattleArenaSize);

// Pool 8 over reserved memory of the given size.
class Pool8 {
 public:
  explicit Pool8(int size) : size_(static_cast<std::size_t>(size)), block_(platform::ReserveMemory(size_)) {
    EXPECT_TRUE(g_memory_pool8.Initialize(block_, size, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                          kMemoryPoolBucketCount));
  }
  ~Pool8() {
    g_memory_pool8.Detach();
    platform::ReleaseMemory(block_, size_);
  }
  Pool8(const Pool8&) = delete;
  Pool8& operator=(const Pool8&) = delete;

 private:
  std::size_t size_;
  void* block_;
};

// The arena takes pool 8's memory only between Attach and Release, and what
// a battle wrote does not reach the next one: its heap starts over on zero
// pages.
TEST(ProgramBattleArena, HoldsThePoolOnlyWhileABattleIsOpen) {
  Pool8 pool(kMemoryPoolSizes[7]);
  ProgramBattleArena arena;
  EXPECT_FALSE(arena.attached());
  EXPECT_EQ(0, g_memory_pool8.GetUsedSize());

  hvgl::IMemoryAllocator* heap = arena.Attach();
  ASSERT_NE(nullptr, heap);
  EXPECT_TRUE(arena.attached());
  EXPECT_GE(g_memory_pool8.GetUsedSize(), kArenaSize);
  EXPECT_GE(heap->GetCapacity(), kArenaSize - 64);
  constexpr int kBytes = 3 << 20;
  auto* first = static_cast<uint8_t*>(heap->Alloc(kBytes, &kGame));
  ASSERT_NE(nullptr, first);
  std::memset(first, 0xAB, kBytes);

  arena.Release();
  EXPECT_FALSE(arena.attached());
  EXPECT_EQ(0, g_memory_pool8.GetUsedSize());
  arena.Release();  // nothing attached: nothing happens
  EXPECT_EQ(0, g_memory_pool8.GetUsedSize());

  heap = arena.Attach();
  ASSERT_NE(nullptr, heap);
  EXPECT_EQ(0, heap->GetUsedSize());
  auto* second = static_cast<uint8_t*>(heap->Alloc(kBytes, &kGame));
  ASSERT_EQ(first, second) << "a fresh heap over the same pool block";
  EXPECT_TRUE(std::all_of(second, second + kBytes, [](uint8_t b) { return b == 0; }));
  // Attaching again gives the buffer back first: the pool holds one arena.
  const int used = g_memory_pool8.GetUsedSize();
  ASSERT_NE(nullptr, arena.Attach());
  EXPECT_EQ(used, g_memory_pool8.GetUsedSize());
  arena.Release();
  EXPECT_EQ(0, g_memory_pool8.GetUsedSize());
}

TEST(ProgramBattleArena, APoolWithoutRoomGivesNoArenaAndSaysSo) {
  Pool8 pool(64 << 20);
  std::vector<std::string> log;
  SetErrLogTapForTesting([&log](const char* text) { log.emplace_back(text); });
  ProgramBattleArena arena;
  EXPECT_EQ(nullptr, arena.Attach());
  SetErrLogTapForTesting(nullptr);
  EXPECT_FALSE(arena.attached());
  EXPECT_EQ(0, g_memory_pool8.GetUsedSize());
  EXPECT_EQ(std::vector<std::string>{"battle arena could not be allocated\n"}, log);
}

}  // namespace
