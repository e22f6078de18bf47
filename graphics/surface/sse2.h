// Whether the SSE2 kernels may run. g_sse2Flag is exactly bit 9 of the
// kernel index: 0x200 with SSE2, else 0. The dispatcher ORs it into every
// index; the kernel table itself does not depend on it.
#pragma once

#include <cstdint>

inline constexpr uint32_t kSse2FlagSet = 0x200;

extern uint32_t g_sse2Flag;

// Sets g_sse2Flag from the processor and returns whether it is 0x200. Never
// fails: without SSE2 every blit runs the portable kernels.
// ORVEX_PORTABLE_KERNELS=1 in the environment forces 0, and so does any
// processor other than x86. Called once by the display set-up.
bool DetectSse2();

// Tests: forces g_sse2Flag (0 or 0x200) while alive, DetectSse2 included;
// the previous value comes back at the end of the scope.
class ScopedSse2Flag {
 public:
  explicit ScopedSse2Flag(uint32_t flag);
  ~ScopedSse2Flag();
  ScopedSse2Flag(const ScopedSse2Flag&) = delete;
  ScopedSse2Flag& operator=(const ScopedSse2Flag&) = delete;

 private:
  uint32_t saved_flag_;
  int64_t saved_override_;
};
