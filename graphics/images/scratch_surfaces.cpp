#include "graphics/images/scratch_surfaces.h"

#include <new>

#include "data/resources/resource_cache.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/skin/raw_images.h"

COrvexSurface* g_scratch_surfaces[3] = {};

namespace {

constexpr hvgl::AllocTag kGameTag{hvgl::kAllocCategoryGame, 0, 0};

bool SizeFits(IntSize size, IntSize limit) {
  return size.w > 0 && size.h > 0 && size.w <= limit.w && size.h <= limit.h;
}

}  // namespace

void CreateScratchSurfaces() {
  for (size_t i = 0; i < ScratchSurfaceSizes.size(); ++i) {
    void* block = g_memory_pool6.Alloc(static_cast<int>(sizeof(COrvexSurface)), &kGameTag);
    if (block == nullptr) continue;
    auto* surface = new (block) COrvexSurface();
    surface->m_allocator = &g_memory_pool6;
    g_scratch_surfaces[i] = surface;
    // Create leaves the pixels 0.
    surface->Create(ScratchSurfaceSizes[i].w, ScratchSurfaceSizes[i].h, &g_memory_pool6);
  }
}

COrvexSurface* LoadPackedImageToScratch(IntSize size, int id) {
  COrvexSurface* scratch = g_scratch_surfaces[0];
  if (scratch == nullptr || !SizeFits(size, ScratchSurfaceSizes[0])) return nullptr;
  CArchiveInputStream stream;
  if (!stream.OpenResource(id)) return nullptr;
  if (int64_t{stream.size()} < int64_t{size.w} * size.h * 4) return nullptr;
  const IntRect clip{0, 0, ScratchSurfaceSizes[0].w, ScratchSurfaceSizes[0].h};
  if (!ReadRawImageRegion(&stream, &g_scratch_surfaces[0], nullptr, size.w, size.h, {0, 0, size.w, size.h}, clip)) {
    return nullptr;
  }
  return scratch;
}

COrvexSurface* LoadImageToScratch(IntSize size, int id) {
  COrvexSurface* scratch = g_scratch_surfaces[2];
  if (scratch == nullptr || !SizeFits(size, ScratchSurfaceSizes[2])) return nullptr;
  const IntRect clip{0, 0, ScratchSurfaceSizes[2].w, ScratchSurfaceSizes[2].h};
  if (!LoadRawImageFile(id, &g_scratch_surfaces[2], nullptr, size.w, size.h, {0, 0, size.w, size.h}, clip)) {
    return nullptr;
  }
  return scratch;
}

void ReleaseScratchSurfacesForTesting() {
  for (COrvexSurface*& s : g_scratch_surfaces) {
    DeleteSurface(s);
    s = nullptr;
  }
}
