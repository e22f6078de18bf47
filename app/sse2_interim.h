// Whether the SSE2 drawing routines may run: g_sse2Flag is 0x200 with SSE2,
// else 0. Until the surface library brings its own probe, the display
// manager's set-up sets the flag here.
#pragma once

#include <cstdint>

inline constexpr uint32_t kSse2FlagSet = 0x200;

extern uint32_t g_sse2Flag;

// Sets g_sse2Flag: 0x200 when the processor reports both MMX and SSE2
// (identification leaf 1, EDX bits 23 and 26), unless ORVEX_PORTABLE_KERNELS
// is "1". Returns whether it is 0x200.
bool DetectSse2();
