// A counting host allocator for the library's two callbacks, with a knob
// that fails the k-th allocation.
#pragma once

#include <atomic>
#include <cstdint>

namespace orvex::test {

struct HostAlloc {
  static void* Allocate(uint32_t alignment, uint32_t size);
  static void Free(void* pointer);
  static void Reset();
  // 0 = never; otherwise the k-th allocation from now on returns null.
  static void FailAt(uint64_t k);
  static int64_t Outstanding() { return allocations.load() - frees.load(); }

  static std::atomic<int64_t> allocations;
  static std::atomic<int64_t> frees;
  static std::atomic<int64_t> calls;
  static std::atomic<uint64_t> fail_at;
};

}  // namespace orvex::test
