#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_PLATFORM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_PLATFORM_ASAN 1
#endif
#endif

#if defined(ORVEX_PLATFORM_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

void* ReserveMemory(std::size_t size) {
  if (size == 0) return nullptr;
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  return block;
}

namespace {

// Below this a plain fill is cheaper than a call into the system.
constexpr std::size_t kPageClearThreshold = 64 * 1024;

std::uintptr_t PageSize() {
  static const std::uintptr_t size = [] {
    const long s = sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<std::uintptr_t>(s) : std::uintptr_t{4096};
  }();
  return size;
}

}  // namespace

#if defined(MADV_HUGEPAGE) || defined(MADV_POPULATE_WRITE)
namespace {

// Gives `advice` for the whole pages of `size` bytes at `block`; advice
// only, so a refusal is not reported.
void AdviseWholePages(void* block, std::size_t size, int advice) {
  if (block == nullptr || size == 0) return;
  const std::uintptr_t page = PageSize();
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + size) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace
#endif

void AdviseLargePages(void* block, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  AdviseWholePages(block, size, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

void PrefaultMemory(void* block, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
  AdviseWholePages(block, size, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)size;
#endif
}

void ClearMemory(void* block, std::size_t size) {
  if (block == nullptr || size == 0) return;
  auto* const bytes = static_cast<unsigned char*>(block);
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t page = PageSize();
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + size) & ~(page - 1);
  if (size < kPageClearThreshold || last <= first) {
    std::memset(bytes, 0, size);
    return;
  }
  std::memset(bytes, 0, first - begin);
  // Private anonymous pages read as zero after this; should the system
  // refuse, they are written.
  if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
    std::memset(bytes + (first - begin), 0, last - first);
  }
  std::memset(bytes + (last - begin), 0, begin + size - last);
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

void MarkLeakCheckRoots(void* block, std::size_t size) {
#if defined(ORVEX_PLATFORM_ASAN)
  if (block != nullptr && size != 0) __lsan_register_root_region(block, size);
#else
  (void)block;
  (void)size;
#endif
}

void UnmarkLeakCheckRoots(void* block, std::size_t size) {
#if defined(ORVEX_PLATFORM_ASAN)
  if (block != nullptr && size != 0) __lsan_unregister_root_region(block, size);
#else
  (void)block;
  (void)size;
#endif
}

}  // namespace platform
