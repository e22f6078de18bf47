#include "platform/cpu_id.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

bool HasCpuid() {
#if defined(__x86_64__) || defined(__i386__)
  return __get_cpuid_max(0, nullptr) != 0;
#else
  return false;
#endif
}

CpuidResult Cpuid(uint32_t leaf, uint32_t subleaf) {
  CpuidResult r{0, 0, 0, 0};
#if defined(__x86_64__) || defined(__i386__)
  // __get_cpuid_count checks the leaf against the highest of its range.
  if (!__get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx)) r = {0, 0, 0, 0};
#else
  (void)leaf;
  (void)subleaf;
#endif
  return r;
}

}  // namespace platform
