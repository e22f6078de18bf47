/*
 * Answers a processor count from an atomic override when one is set, otherwise from sysconf.
 */
#include "platform/processors.h"

#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<int> g_override{0};

}  // namespace

int GetLogicalProcessorCount() {
  if (const int forced = g_override.load(); forced > 0) return forced;
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 2;
}

// A negative count is stored as 0, which means no override.
void SetProcessorCountForTesting(int count) { g_override.store(count > 0 ? count : 0); }

}  // namespace platform
