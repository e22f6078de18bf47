// Installed physical memory.
#pragma once

#include <cstdint>

namespace platform {

// Total physical memory in bytes; false (and *bytes untouched) when the
// system cannot tell.
bool GetTotalPhysicalMemory(uint64_t* bytes);

}  // namespace platform
