/*
 * Passes blocks to and from the allocator of the global system object, which must exist at both
 * calls: without it SystemAlloc returns null and SystemFree does nothing.
 */
#include "foundation/system_alloc.h"

#include <climits>

#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"

namespace hvgl {

void* SystemAlloc(size_t size) {
  if (g_hvgl_system == nullptr || size > static_cast<size_t>(INT_MAX)) return nullptr;
  static const AllocTag kTag{kAllocCategoryGame, 0, 0};
  return g_hvgl_system->allocator()->Alloc(static_cast<int>(size), &kTag);
}

void SystemFree(void* block) {
  if (block == nullptr || g_hvgl_system == nullptr) return;
  g_hvgl_system->allocator()->Free(block);
}

void SystemFreeChecked(void* block) { SystemFree(block); }

}  // namespace hvgl
