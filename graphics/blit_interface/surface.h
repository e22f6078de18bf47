// COrvexSurface: the one drawing target and image type. A colour plane of
// 32-bit pixels 0xAARRGGBB (bytes B, G, R, A in memory, not premultiplied)
// and, optionally, a depth plane of the same geometry directly after it in
// the same block. A row holds pitch = (width + 3) & ~3 pixels; the up to
// three spare columns belong to the planes (kernels may read and write them,
// fills do not). Depth word: low 24 bits depth (smaller is nearer), top byte
// the see-through weight for sources behind the pixel.
//
// Kernels touch only the fields; the member functions live in
// graphics/surface/.
//
// Field names used elsewhere for the same things: m_p_colour, m_p_colour_plane
// and m_p_pixels for m_pixels, m_p_depth and m_p_depth_plane for
// m_depth_pixels, m_has_depth_plane for m_has_depth, m_plane_rows for m_rows.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/geometry.h"

namespace hvgl {
class IMemoryAllocator;
}

// Surfaces are at most this many pixels per side.
inline constexpr int kMaxSurfaceSide = 16384;

inline constexpr uint16_t kSurfaceTextMark = 0x0001;  // set by text drawing, cleared by a blit that drew
inline constexpr uint16_t kSurfaceGlyphRenderer = 0x0002;

class COrvexSurface {
 public:
  COrvexSurface() = default;
  // Releases the planes. Surfaces made inside an allocator block end with
  // DeleteSurface instead.
  virtual ~COrvexSurface();
  COrvexSurface(const COrvexSurface&) = delete;
  COrvexSurface& operator=(const COrvexSurface&) = delete;

  // Frees the planes and resets every field to its default, except the four
  // size fields, which keep their values. Safe without planes.
  void Release();
  // Memory kind without depth plane; the whole block is cleared. 1 on
  // success, 0 on failure (the surface then holds no planes).
  int Create(int width, int height, hvgl::IMemoryAllocator* allocator);
  // Presentable kind: a block that presentation can show without a copy. The
  // allocator is required and kept as owner, though the block does not come
  // from it. Both planes are cleared. 1/0.
  int CreateDib(int width, int height, bool with_depth, hvgl::IMemoryAllocator* allocator);
  // New planes of the same kind and depth option at another size (contents
  // are not kept; the new planes are cleared). A side <= 0 or above the
  // limit returns 0 and changes nothing; the same size returns 1 at once; a
  // failed creation returns 0 and leaves the surface without planes.
  int Resize(IntSize size);

  // Runs the kernel the descriptor selects (see graphics/surface/blit.h).
  void Blit(const BlitDescriptor& desc);

  // Writes value into r clipped to [0, width) x [0, height); spare columns
  // are never written.
  void FillRect(const IntRect& r, uint32_t value);
  void Clear();

  // Notes that the colour plane was written. The blits into the surface,
  // its fills, filters, text and loaders call it; code that writes
  // m_pixels itself calls it after the write, so that the sprite composer
  // sees a picture redrawn in place.
  void MarkWritten();

  uint16_t m_flags = 0;
  uint32_t* m_pixels = nullptr;        // colour plane; null: no planes
  uint32_t* m_depth_pixels = nullptr;  // m_pixels + pitch * height, or null
  int32_t m_has_depth = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_pitch = 0;
  int32_t m_rows = 0;    // height, or 2 * height with depth
  int32_t m_is_dib = 0;  // 1: presentable kind
  BlitParams m_blit_params;
  hvgl::IMemoryAllocator* m_allocator = nullptr;
  uint32_t m_create_count = 0;  // successful plane creations; stops at 0xFFFFFFFF
  int32_t m_deleted = 0;
  // The write stamp: taken from one counter shared by every surface at each
  // write (MarkWritten) and at each creation or release of the planes, so two
  // states of the surfaces at one address never carry the same stamp.
  uint64_t m_write_stamp = 0;
};

// Fills the memory kind's planes; they are cleared. Fails (0, surface
// unchanged) for a side <= 0 or above kMaxSurfaceSide, without allocator,
// or when the surface already holds planes. A failed allocation leaves the
// surface with its size but no planes.
int AllocSurfacePlanes(COrvexSurface* surface, int width, int height, bool with_depth,
                       hvgl::IMemoryAllocator* allocator);

// For surfaces whose object came from their owner allocator: destroys the
// surface and returns its memory to m_allocator, unless m_deleted was
// already set. Null is ignored.
void DeleteSurface(COrvexSurface* surface);

// The counter behind the write stamps; never 0 once taken.
uint64_t NextSurfaceWriteStamp();

constexpr int32_t SurfacePitch(int32_t width) { return (width + 3) & ~3; }
