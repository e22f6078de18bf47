/*
 * Checks the processor query at and just past its highest basic and extended leaves, and that the
 * memory query reports a plausible total.
 */
#include "platform/cpu_id.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/physical_memory.h"

namespace {

bool IsZero(const platform::CpuidResult& r) { return r.eax == 0 && r.ebx == 0 && r.ecx == 0 && r.edx == 0; }

#if defined(__x86_64__)
TEST(CpuId, LeavesBeyondTheHighestReadAsZero) {
  ASSERT_TRUE(platform::HasCpuid());
  const platform::CpuidResult leaf0 = platform::Cpuid(0);
  ASSERT_GE(leaf0.eax, 1u);
  char vendor[13] = {};
  // The vendor string's twelve characters lie in EBX, EDX, ECX, in that order; the zeroed
  // thirteenth byte ends it.
  std::memcpy(vendor, &leaf0.ebx, 4);
  std::memcpy(vendor + 4, &leaf0.edx, 4);
  std::memcpy(vendor + 8, &leaf0.ecx, 4);
  EXPECT_GT(std::strlen(vendor), 0u);
  EXPECT_TRUE(platform::Cpuid(1).edx & (1u << 26));  // every x86-64 processor has SSE2
  EXPECT_TRUE(IsZero(platform::Cpuid(leaf0.eax + 1)));

  const uint32_t highest_extended = platform::Cpuid(0x80000000u).eax;
  // The upper bound keeps the + 1 from wrapping to leaf 0, which is not zero.
  if (highest_extended >= 0x80000000u && highest_extended < 0xFFFFFFFFu) {
    EXPECT_TRUE(IsZero(platform::Cpuid(highest_extended + 1)));
  }
}
#endif

TEST(PhysicalMemory, ReportsSomething) {
  uint64_t bytes = 0;
  ASSERT_TRUE(platform::GetTotalPhysicalMemory(&bytes));
  EXPECT_GE(bytes, uint64_t{64} << 20);
}

}  // namespace
