#include "platform/memory.h"

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_PLATFORM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_PLATFORM_ASAN 1
#endif
#endif

#if defined(ORVEX_PLATFORM_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace platform {

void* ReserveMemory(std::size_t size) {
  if (size == 0) return nullptr;
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void ReleaseMemory(void* block, std::size_t size) {
  if (block == nullptr || size == 0) return;
#if defined(ORVEX_PLATFORM_ASAN)
  // Heaps poison the blocks they manage; the address range may be mapped
  // again later and must not inherit that state.
  ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
  munmap(block, size);
}

}  // namespace platform
