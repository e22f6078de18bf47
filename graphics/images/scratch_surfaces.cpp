/*
 * Manages three large surfaces with two uses: holding one loaded picture at a time, and being lent
 * out as frame surfaces. The lending record connects the two, since a load checks it and writes to
 * a separate aside surface while its scratch surface is lent. CreateScratchSurfaces must run
 * first, because both loaders and the lending code treat a null scratch surface as unavailable.
 */
#include "graphics/images/scratch_surfaces.h"

#include <cstdio>
#include <new>

#include "data/resources/resource_cache.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/skin/raw_images.h"

COrvexSurface* g_scratch_surfaces[3] = {};
SharedFrameSurfaces g_shared_frame_surfaces;

namespace {

constexpr hvgl::AllocTag kGameTag{hvgl::kAllocCategoryGame, 0, 0};

bool SizeFits(IntSize size, IntSize limit) {
  return size.w > 0 && size.h > 0 && size.w <= limit.w && size.h <= limit.h;
}

// Pictures loaded while their scratch surface is lent (0 and 2), from pool 8
// (pool 6 holds little more than the scratch surfaces).
COrvexSurface* g_aside_surfaces[3] = {};
bool g_aside_logged[3] = {};

// The surface a load into scratch n writes: the scratch surface, or while
// it is lent the aside surface (made on first need). Null when missing.
COrvexSurface** LoadTarget(int n) {
  if (!IsSharedFrameSurfaceLent(n)) return &g_scratch_surfaces[n];
  if (!g_aside_logged[n]) {
    g_aside_logged[n] = true;
    char text[64];
    std::snprintf(text, sizeof(text), "scratch surface %d is lent; picture loaded aside\n", n);
    g_err_log.Write(text);
  }
  if (g_aside_surfaces[n] == nullptr) {
    void* block = g_memory_pool8.Alloc(static_cast<int>(sizeof(COrvexSurface)), &kGameTag);
    if (block == nullptr) return &g_aside_surfaces[n];
    auto* surface = new (block) COrvexSurface();
    surface->m_allocator = &g_memory_pool8;
    const IntSize size = ScratchSurfaceSizes[static_cast<size_t>(n)];
    if (surface->Create(size.w, size.h, &g_memory_pool8) != 1) {
      // The pointer stays null after a failed Create, so the next load made during a loan tries
      // again.
      DeleteSurface(surface);
      return &g_aside_surfaces[n];
    }
    g_aside_surfaces[n] = surface;
  }
  return &g_aside_surfaces[n];
}

}  // namespace

void CreateScratchSurfaces() {
  for (size_t i = 0; i < ScratchSurfaceSizes.size(); ++i) {
    void* block = g_memory_pool6.Alloc(static_cast<int>(sizeof(COrvexSurface)), &kGameTag);
    if (block == nullptr) continue;
    auto* surface = new (block) COrvexSurface();
    surface->m_allocator = &g_memory_pool6;
    // Stored before Create runs, so a surface whose planes fail is still non-null here.
    g_scratch_surfaces[i] = surface;
    // Create leaves the pixels 0.
    surface->Create(ScratchSurfaceSizes[i].w, ScratchSurfaceSizes[i].h, &g_memory_pool6);
  }
}

COrvexSurface* LoadPackedImageToScratch(IntSize size, int id) {
  if (g_scratch_surfaces[0] == nullptr || !SizeFits(size, ScratchSurfaceSizes[0])) return nullptr;
  COrvexSurface** target = LoadTarget(0);
  COrvexSurface* scratch = *target;
  if (scratch == nullptr) return nullptr;
  CArchiveInputStream stream;
  if (!stream.OpenResource(id)) return nullptr;
  // A full 1920 x 1440 picture needs 11,059,200 bytes. Checking before the read means a resource
  // that is too short leaves the earlier picture untouched.
  if (int64_t{stream.size()} < int64_t{size.w} * size.h * 4) return nullptr;
  const IntRect clip{0, 0, ScratchSurfaceSizes[0].w, ScratchSurfaceSizes[0].h};
  if (!ReadRawImageRegion(&stream, target, nullptr, size.w, size.h, {0, 0, size.w, size.h}, clip)) {
    return nullptr;
  }
  return scratch;
}

COrvexSurface* LoadImageToScratch(IntSize size, int id) {
  // The scratch surface must exist even if the picture will end up in the aside one.
  if (g_scratch_surfaces[2] == nullptr || !SizeFits(size, ScratchSurfaceSizes[2])) return nullptr;
  COrvexSurface** target = LoadTarget(2);
  COrvexSurface* scratch = *target;
  if (scratch == nullptr) return nullptr;
  const IntRect clip{0, 0, ScratchSurfaceSizes[2].w, ScratchSurfaceSizes[2].h};
  if (!LoadRawImageFile(id, target, nullptr, size.w, size.h, {0, 0, size.w, size.h}, clip)) {
    return nullptr;
  }
  return scratch;
}

void ReleaseScratchSurfacesForTesting() {
  for (COrvexSurface*& s : g_scratch_surfaces) {
    DeleteSurface(s);
    s = nullptr;
  }
  for (COrvexSurface*& s : g_aside_surfaces) {
    DeleteSurface(s);
    s = nullptr;
  }
  // Clearing the flags lets the next load made during a loan log its message again.
  for (bool& logged : g_aside_logged) logged = false;
  g_shared_frame_surfaces = SharedFrameSurfaces{};
}

// Loads look only at g_shared_frame_surfaces, so a loan noted in another record does not divert
// them. With preference 1 and slot 2 taken, slot 1 is returned. The pixels are not cleared, so a
// borrower finds whatever was drawn there last.
COrvexSurface* AcquireSharedFrameSurface(int32_t* slot, SharedFrameSurfaces* record, int32_t preference) {
  // Both orders end with 0, the target of packed picture loads. Slot 1 is the one neither loader
  // here writes to, so lending it diverts no picture.
  static constexpr int32_t kPreferLast[3] = {2, 1, 0};
  static constexpr int32_t kPreferMiddle[3] = {1, 2, 0};
  const int32_t* order = preference != 0 ? kPreferLast : kPreferMiddle;
  for (int i = 0; i < 3; ++i) {
    const int32_t n = order[i];
    if (record->in_use[n] || g_scratch_surfaces[n] == nullptr) continue;
    record->in_use[n] = 1;
    *slot = n;
    return g_scratch_surfaces[n];
  }
  *slot = -1;
  return nullptr;
}

void ReleaseSharedFrameSurface(SharedFrameSurfaces* record, int32_t* slot) {
  // Because the slot is set to -1 on release, releasing through the same variable twice does
  // nothing the second time.
  if (*slot < 0 || *slot > 2) return;
  record->in_use[*slot] = 0;
  *slot = -1;
}

bool IsSharedFrameSurfaceLent(int n) { return n >= 0 && n < 3 && g_shared_frame_surfaces.in_use[n] != 0; }
