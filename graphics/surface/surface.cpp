// Surface planes: creation, release, resize and deletion.
#include "graphics/blit_interface/surface.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "platform/memory.h"

namespace {

constexpr hvgl::AllocTag kSurfaceTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kPlaneAlignment = 16;
constexpr size_t kPresentableAlignment = 64;

// A set of planes before it is installed in a surface.
struct Planes {
  // Null until AllocatePlanes succeeds.
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  // Counted in pixels, not bytes; PlaneBytes multiplies by 4.
  int32_t pitch = 0;
  // Covers both planes: a height of 480 with depth gives 960.
  int32_t rows = 0;
  bool with_depth = false;
};

bool SizeAllowed(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

// Bytes of the block for a size that SizeAllowed accepted.
int64_t PlaneBytes(int width, int height, bool with_depth) {
  // Widened before the multiplications, so the product is formed in 64 bits. A pitch of 640 and a
  // height of 480 with depth need 960 * 640 * 4 = 2457600 bytes.
  const int64_t rows = with_depth ? 2 * int64_t{height} : int64_t{height};
  return rows * SurfacePitch(width) * 4;
}

Planes DescribePlanes(int width, int height, bool with_depth) {
  Planes p;
  p.width = width;
  p.height = height;
  p.pitch = SurfacePitch(width);
  p.rows = with_depth ? 2 * height : height;
  p.with_depth = with_depth;
  return p;
}

// Allocates and clears the block of p; p.pixels stays null on failure.
void AllocatePlanes(Planes& p, bool presentable, hvgl::IMemoryAllocator* allocator) {
  const int64_t bytes = PlaneBytes(p.width, p.height, p.with_depth);
  void* block = nullptr;
  if (presentable) {
    // std::aligned_alloc wants a size that is a multiple of the alignment: 100 bytes become (100 +
    // 63) & ~63 = 128.
    const int64_t rounded = (bytes + int64_t{kPresentableAlignment} - 1) & ~int64_t{kPresentableAlignment - 1};
    block = std::aligned_alloc(kPresentableAlignment, static_cast<size_t>(rounded));
  } else if (bytes <= INT32_MAX && allocator != nullptr) {
    // The allocator takes an int, so a block above INT32_MAX bytes is left null instead of having
    // its size truncated.
    block = allocator->AllocAligned(static_cast<int>(bytes), kPlaneAlignment, &kSurfaceTag);
  }
  if (block != nullptr) platform::ClearMemory(block, static_cast<size_t>(bytes));
  p.pixels = static_cast<uint32_t*>(block);
}

// `presentable` must match the value used at allocation, since it chooses between std::free and
// the allocator.
void FreePlanes(uint32_t* pixels, int32_t pitch, int32_t rows, bool presentable, hvgl::IMemoryAllocator* allocator) {
  if (pixels == nullptr) return;
  if (presentable) {
    std::free(pixels);
  } else if (int64_t{pitch} * rows != 0 && allocator != nullptr) {
    allocator->Free(pixels);
  }
}

// Overwrites the plane fields without freeing what they held, so a caller that replaces planes has
// to keep the old pointer first, as Resize does. The geometry is stored even when p.pixels is
// null.
void InstallPlanes(COrvexSurface& s, const Planes& p, bool presentable, hvgl::IMemoryAllocator* allocator) {
  s.m_pixels = p.pixels;
  // Depth follows colour in the same block: with a pitch of 640 and a height of 480 it starts
  // 307200 pixels in.
  s.m_depth_pixels = (p.with_depth && p.pixels != nullptr) ? p.pixels + int64_t{p.pitch} * p.height : nullptr;
  s.m_width = p.width;
  s.m_height = p.height;
  s.m_pitch = p.pitch;
  s.m_rows = p.rows;
  s.m_has_depth = p.with_depth ? 1 : 0;
  s.m_is_dib = presentable ? 1 : 0;
  s.m_allocator = allocator;
  // Stops at 0xFFFFFFFF instead of wrapping to 0.
  if (p.pixels != nullptr && s.m_create_count != 0xFFFFFFFFu) ++s.m_create_count;
  s.MarkWritten();
}

std::atomic<uint64_t> g_write_stamps{0};

}  // namespace

// fetch_add returns the previous value, so the first stamp is 1. Relaxed order is enough for
// distinct numbers; it does not order the pixel writes themselves between threads.
uint64_t NextSurfaceWriteStamp() { return g_write_stamps.fetch_add(1, std::memory_order_relaxed) + 1; }

void COrvexSurface::MarkWritten() { m_write_stamp = NextSurfaceWriteStamp(); }

COrvexSurface::~COrvexSurface() { Release(); }

void COrvexSurface::Release() {
  // Must come before the resets below, because it needs the pointer, m_is_dib and m_allocator to
  // return the block to where it came from.
  FreePlanes(m_pixels, m_pitch, m_rows, m_is_dib != 0, m_allocator);
  m_flags = 0;
  m_pixels = nullptr;
  m_depth_pixels = nullptr;
  m_has_depth = 0;
  m_is_dib = 0;
  m_blit_params = BlitParams{};
  m_allocator = nullptr;
  m_create_count = 0;
  m_deleted = 0;
  MarkWritten();
}

int AllocSurfacePlanes(COrvexSurface* surface, int width, int height, bool with_depth,
                       hvgl::IMemoryAllocator* allocator) {
  if (surface == nullptr || !SizeAllowed(width, height) || allocator == nullptr) return 0;
  // Planes already present are refused, since installing over them would lose the only pointer to
  // the old block.
  if (surface->m_pixels != nullptr || surface->m_depth_pixels != nullptr) return 0;
  Planes p = DescribePlanes(width, height, with_depth);
  AllocatePlanes(p, false, allocator);
  // Runs even when the allocation failed: the surface then has its size and allocator but null
  // planes, and the result is 0.
  InstallPlanes(*surface, p, false, allocator);
  return p.pixels != nullptr ? 1 : 0;
}

int COrvexSurface::Create(int width, int height, hvgl::IMemoryAllocator* allocator) {
  return AllocSurfacePlanes(this, width, height, false, allocator);
}

int COrvexSurface::CreateDib(int width, int height, bool with_depth, hvgl::IMemoryAllocator* allocator) {
  if (!SizeAllowed(width, height) || allocator == nullptr) return 0;
  if (m_pixels != nullptr || m_depth_pixels != nullptr) return 0;
  Planes p = DescribePlanes(width, height, with_depth);
  AllocatePlanes(p, true, allocator);
  // Unlike AllocSurfacePlanes, a failed allocation leaves the surface untouched.
  if (p.pixels == nullptr) return 0;
  InstallPlanes(*this, p, true, allocator);
  return 1;
}

// Does not carry the picture over: the new planes start cleared. If the new block cannot be had,
// the old one is freed all the same and the surface is left with the new size and no pixels. An
// unchanged size returns 1 and keeps the content.
int COrvexSurface::Resize(IntSize size) {
  if (!SizeAllowed(size.w, size.h)) return 0;
  if (size.w == m_width && size.h == m_height) return 1;
  const bool presentable = m_is_dib != 0;
  const bool with_depth = m_has_depth != 0;
  Planes p = DescribePlanes(size.w, size.h, with_depth);
  if (presentable || m_allocator != nullptr) AllocatePlanes(p, presentable, m_allocator);
  // Saved before InstallPlanes overwrites the fields; FreePlanes needs the old values.
  uint32_t* const old_pixels = m_pixels;
  const int32_t old_pitch = m_pitch;
  const int32_t old_rows = m_rows;
  InstallPlanes(*this, p, presentable, m_allocator);
  FreePlanes(old_pixels, old_pitch, old_rows, presentable, m_allocator);
  return p.pixels != nullptr ? 1 : 0;
}

void DeleteSurface(COrvexSurface* surface) {
  if (surface == nullptr) return;
  // Read before Release, which nulls m_allocator and zeroes m_deleted. The same allocator frees
  // the surface object, so the object must have come from it.
  hvgl::IMemoryAllocator* const allocator = surface->m_allocator;
  const bool already_deleted = surface->m_deleted != 0;
  surface->Release();
  surface->m_deleted = 1;
  surface->~COrvexSurface();
  if (allocator != nullptr && !already_deleted) allocator->Free(surface);
}
