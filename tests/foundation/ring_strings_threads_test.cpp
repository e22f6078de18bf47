#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "foundation/ring_strings.h"

namespace {

// Every call takes its own turn of the ring: over 4000 calls from four
// threads, each slot is handed out exactly as often as a single thread
// would hand it out. A lost update would hand one turn to two threads.
TEST(RingStringsThreads, ConcurrentNextHandsOutEachTurnOnce) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 1000;
  char* const base = g_ring_strings.Next();
  // Slot index relative to the slot Next just returned.
  auto index_of = [&](char* slot) {
    long offset = (slot - base) / CRingStringBuffer::kSlotSize;
    return static_cast<int>((offset % CRingStringBuffer::kSlotCount + CRingStringBuffer::kSlotCount) %
                            CRingStringBuffer::kSlotCount);
  };
  std::vector<std::vector<char*>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      got[t].reserve(kCalls);
      for (int i = 0; i < kCalls; ++i) got[t].push_back(g_ring_strings.Next());
    });
  }
  for (std::thread& th : threads) th.join();

  std::map<int, int> counts;
  for (int t = 0; t < kThreads; ++t) {
    for (char* slot : got[t]) ++counts[index_of(slot)];
  }
  // Calls 1..4000 after the base slot: slot s is taken once for every k in
  // 1..4000 with k % 128 == s.
  for (int s = 0; s < CRingStringBuffer::kSlotCount; ++s) {
    int expected = 0;
    for (int k = 1; k <= kThreads * kCalls; ++k) expected += (k % CRingStringBuffer::kSlotCount) == s;
    EXPECT_EQ(counts[s], expected) << "slot " << s;
  }
}

}  // namespace
