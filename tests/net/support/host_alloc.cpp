/*
 * Hands out aligned blocks from the C library and tallies calls, successes and frees in shared
 * atomic counters.
 */
#include "tests/net/support/host_alloc.h"

#include <cstdlib>

namespace orvex::test {

std::atomic<int64_t> HostAlloc::allocations{0};
std::atomic<int64_t> HostAlloc::frees{0};
std::atomic<int64_t> HostAlloc::calls{0};
std::atomic<uint64_t> HostAlloc::fail_at{0};

void* HostAlloc::Allocate(uint32_t alignment, uint32_t size) {
  uint64_t n = static_cast<uint64_t>(calls.fetch_add(1) + 1);
  uint64_t k = fail_at.load();
  // Equality makes the failure hit once: after FailAt(3) the third call returns null and the
  // fourth succeeds.
  if (k != 0 && n == k) return nullptr;
  // aligned_alloc wants a multiple of the alignment, so 100 bytes at 64 become 128.
  std::size_t rounded = (static_cast<std::size_t>(size) + alignment - 1) / alignment * alignment;
  void* p = std::aligned_alloc(alignment, rounded);
  if (p) allocations.fetch_add(1);
  return p;
}

void HostAlloc::Free(void* pointer) {
  if (!pointer) return;
  frees.fetch_add(1);
  std::free(pointer);
}

void HostAlloc::Reset() {
  allocations = 0;
  frees = 0;
  calls = 0;
  fail_at = 0;
}

void HostAlloc::FailAt(uint64_t k) {
  calls = 0;
  fail_at = k;
}

}  // namespace orvex::test
