/*
 * Reads the kernel's memory figures as text and turns them into one MemoryStatus in bytes.
 * GetMemoryStatus collects the two /proc texts and the address-space limit, then hands them to
 * ParseMemoryStatus, which touches no system state and so can run on canned text. FindKiB does the
 * lookups for both texts.
 */
#include "platform/memory_status.h"

#include <sys/resource.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

// Stands in for the address-space size when no limit is set: 2^47 bytes, or 128 TiB.
constexpr uint64_t kNoLimitAddressSpace = uint64_t{1} << 47;

// The kB value of a "Name:   123 kB" line, in bytes.
bool FindKiB(std::string_view text, std::string_view name, uint64_t* bytes) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // The colon must follow the name directly, so a longer name with the same beginning does not
    // match. The size test keeps line[name.size()] in range.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
    std::size_t i = name.size() + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    uint64_t kib = 0;
    auto [p, ec] = std::from_chars(line.data() + i, line.data() + line.size(), kib);
    // from_chars does not skip blanks, hence the loop above. A value that would overflow when
    // shifted to bytes counts as unreadable, and *bytes stays untouched.
    if (ec != std::errc() || p == line.data() + i || kib > (UINT64_MAX >> 10)) return false;
    *bytes = kib << 10;
    return true;
  }
  return false;
}

// A file that cannot be opened gives an empty string, in which FindKiB finds nothing.
std::string ReadWhole(const char* path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

bool ParseMemoryStatus(std::string_view meminfo, std::string_view self_status, uint64_t address_limit,
                       MemoryStatus* out) {
  uint64_t total = 0, available = 0;
  if (!FindKiB(meminfo, "MemTotal", &total) || !FindKiB(meminfo, "MemAvailable", &available) || total == 0) {
    return false;
  }
  // Keeps the unsigned subtraction below from wrapping.
  if (available > total) available = total;
  uint64_t swap_total = 0, swap_free = 0, vm_size = 0;
  // These three are optional: a missing line leaves its value at 0.
  FindKiB(meminfo, "SwapTotal", &swap_total);
  FindKiB(meminfo, "SwapFree", &swap_free);
  FindKiB(self_status, "VmSize", &vm_size);
  MemoryStatus s;
  // Rounds down: 16 GiB in total with 12 GiB available gives 4 * 100 / 16 = 25.
  s.memory_load = static_cast<uint32_t>((total - available) * 100 / total);
  s.total_phys = total;
  s.avail_phys = available;
  s.total_page_file = total + swap_total;
  s.avail_page_file = available + swap_free;
  s.total_virtual = address_limit != 0 ? address_limit : kNoLimitAddressSpace;
  s.avail_virtual = s.total_virtual > vm_size ? s.total_virtual - vm_size : 0;
  s.avail_extended_virtual = 0;
  *out = s;
  return true;
}

bool GetMemoryStatus(MemoryStatus* out) {
  struct rlimit limit {};
  uint64_t address_limit = 0;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) address_limit = limit.rlim_cur;
  return ParseMemoryStatus(ReadWhole("/proc/meminfo"), ReadWhole("/proc/self/status"), address_limit, out);
}

}  // namespace platform
