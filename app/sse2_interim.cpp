/*
 * Probes the processor and one environment variable, and leaves the answer in g_sse2Flag as shared
 * state.
 */
#include "app/sse2_interim.h"

#include <cstdlib>
#include <cstring>

#include "platform/cpu_id.h"

uint32_t g_sse2Flag = 0;

bool DetectSse2() {
  const char* forced = std::getenv("ORVEX_PORTABLE_KERNELS");
  bool portable = forced != nullptr && std::strcmp(forced, "1") == 0;
  constexpr uint32_t kMmxAndSse2 = (1u << 23) | (1u << 26);
  // HasCpuid comes first so that leaf 1 is not asked for without the instruction. Both bits must
  // be set: the mask is 0x04800000, so MMX alone (0x00800000) fails.
  bool has = platform::HasCpuid() && (platform::Cpuid(1).edx & kMmxAndSse2) == kMmxAndSse2;
  g_sse2Flag = (!portable && has) ? kSse2FlagSet : 0;
  return g_sse2Flag == kSse2FlagSet;
}
