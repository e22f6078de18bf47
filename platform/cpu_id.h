// The processor identification instruction.
#pragma once

#include <cstdint>

namespace platform {

struct CpuidResult {
  uint32_t eax;
  uint32_t ebx;
  uint32_t ecx;
  uint32_t edx;
};

// True when the processor answers the identification instruction (always on
// x86-64).
bool HasCpuid();

// The registers of one leaf (and sub-leaf). A leaf above the highest basic
// or extended leaf the processor reports reads as all zeros, so no
// unsupported leaf is ever executed.
CpuidResult Cpuid(uint32_t leaf, uint32_t subleaf = 0);

}  // namespace platform
