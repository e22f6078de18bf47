#include "online/document/online_alloc.h"

#include <atomic>
#include <climits>
#include <cstdlib>

namespace online {
namespace {
std::atomic<hvgl::IMemoryAllocator*> g_allocator{nullptr};
constexpr hvgl::AllocTag kTag{hvgl::kAllocCategoryGame, 0, 0};
}  // namespace

hvgl::IMemoryAllocator* OnlineAllocator() { return g_allocator.load(std::memory_order_acquire); }
void SetOnlineAllocator(hvgl::IMemoryAllocator* allocator) { g_allocator.store(allocator, std::memory_order_release); }
void SetOnlineAllocatorForTesting(hvgl::IMemoryAllocator* allocator) { SetOnlineAllocator(allocator); }

// Blocks of the plain heap carry a one-word header so that a block is freed
// where it came from even when the allocator changes in between.
namespace {
struct alignas(16) Header {
  hvgl::IMemoryAllocator* from;
};
}  // namespace

void* OnlineAlloc(std::size_t size) {
  // The allocators count in int: a larger request is refused, never cut.
  if (size > static_cast<std::size_t>(INT_MAX) - sizeof(Header)) return nullptr;
  hvgl::IMemoryAllocator* a = OnlineAllocator();
  void* block =
      a != nullptr ? a->Alloc(static_cast<int>(size + sizeof(Header)), &kTag) : std::malloc(size + sizeof(Header));
  if (block == nullptr) return nullptr;
  auto* h = static_cast<Header*>(block);
  h->from = a;
  return h + 1;
}

void* OnlineAllocOrHeap(std::size_t size) {
  if (void* p = OnlineAlloc(size)) return p;
  void* block = std::malloc(size + sizeof(Header));
  if (block == nullptr) return nullptr;
  auto* h = static_cast<Header*>(block);
  h->from = nullptr;
  return h + 1;
}

void OnlineFree(void* p) {
  if (p == nullptr) return;
  Header* h = static_cast<Header*>(p) - 1;
  if (h->from != nullptr) {
    h->from->Free(h);
  } else {
    std::free(h);
  }
}

}  // namespace online
