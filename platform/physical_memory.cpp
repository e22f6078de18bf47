/*
 * Multiplies the kernel's RAM count by its unit size, with a unit of 0 taken as 1.
 */
#include "platform/physical_memory.h"

#include <sys/sysinfo.h>

namespace platform {

bool GetTotalPhysicalMemory(uint64_t* bytes) {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return false;
  *bytes = static_cast<uint64_t>(info.totalram) * (info.mem_unit ? info.mem_unit : 1);
  return true;
}

}  // namespace platform
