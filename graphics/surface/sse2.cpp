/*
 * Decides the SSE2 bit of the kernel index. DetectSse2 asks the override first, then the
 * environment, then the processor. ScopedSse2Flag sets both the flag and the override, so a
 * DetectSse2 call inside the scope keeps the forced value.
 */
#include "graphics/surface/sse2.h"

#include <cstdlib>
#include <cstring>

uint32_t g_sse2Flag = 0;

namespace {

// -1: no override; else the forced flag.
int64_t g_sse2_override = -1;

bool PortableKernelsForced() {
  const char* value = std::getenv("ORVEX_PORTABLE_KERNELS");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

bool ProcessorHasSse2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2") != 0;
#else
  return false;
#endif
}

}  // namespace

bool DetectSse2() {
  if (g_sse2_override >= 0) {
    g_sse2Flag = static_cast<uint32_t>(g_sse2_override);
  } else {
    g_sse2Flag = (!PortableKernelsForced() && ProcessorHasSse2()) ? kSse2FlagSet : 0;
  }
  return g_sse2Flag == kSse2FlagSet;
}

// Saves both globals, so nested scopes unwind to the enclosing one's values.
ScopedSse2Flag::ScopedSse2Flag(uint32_t flag) : saved_flag_(g_sse2Flag), saved_override_(g_sse2_override) {
  const uint32_t forced = (flag & kSse2FlagSet) != 0 ? kSse2FlagSet : 0;
  g_sse2_override = forced;
  g_sse2Flag = forced;
}

ScopedSse2Flag::~ScopedSse2Flag() {
  g_sse2Flag = saved_flag_;
  g_sse2_override = saved_override_;
}
