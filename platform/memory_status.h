// The memory figures the start-up log reports, in the classic layout.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct MemoryStatus {
  uint32_t memory_load = 0;  // percent of physical memory in use
  uint64_t total_phys = 0;
  uint64_t avail_phys = 0;
  uint64_t total_page_file = 0;  // physical memory plus swap
  uint64_t avail_page_file = 0;
  uint64_t total_virtual = 0;  // the address-space limit
  uint64_t avail_virtual = 0;
  uint64_t avail_extended_virtual = 0;  // always 0
};

// From /proc/meminfo and the process's address-space limit and size. False
// when the memory figures cannot be read.
bool GetMemoryStatus(MemoryStatus* out);

// The same from the texts of /proc/meminfo and /proc/self/status and an
// address-space limit (0 for none); false without MemTotal and MemAvailable.
bool ParseMemoryStatus(std::string_view meminfo, std::string_view self_status, uint64_t address_limit,
                       MemoryStatus* out);

}  // namespace platform
