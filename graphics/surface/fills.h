// Everyday drawing calls besides sprites: blit shortcuts with the usual
// defaults, a tiler, the whole-surface colour filters, alpha
// premultiplication, the content extent and a packed block copy. All work on
// colour planes only; surfaces without planes are quiet no-ops.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"

// Blit with these values, constant depth 0, user value 0, no depth test or
// write. Nothing when either surface is null.
void BlitSurfaceEx(const IntRect& dst_rect, const IntRect& src_rect, COrvexSurface* dst, COrvexSurface* src,
                   uint8_t opacity, uint32_t tint, int geometry, int op);
// Opaque unscaled copy of src_rect to {dst_point, src_rect's size}.
void BlitSurfaceRect(const IntRect& src_rect, COrvexSurface* dst, COrvexSurface* src, IntPoint dst_point);
// Opaque copy; unscaled when both rectangles have the same size, else
// bilinear.
void BlitSurfaceStretch(const IntRect& dst_rect, const IntRect& src_rect, COrvexSurface* dst, COrvexSurface* src);
// Bilinear blend with the given opacity (equal sizes copy exactly).
void BlitSurfaceStretchBlend(const IntRect& dst_rect, const IntRect& src_rect, COrvexSurface* dst, COrvexSurface* src,
                             uint8_t opacity);
// Fills area with unscaled copies of src_rect's top-left part, tiles placed
// from the area's top-left corner and cut only at its right and bottom
// edges. Nothing unless src_rect has a positive size.
void BlitSurfaceTiled(COrvexSurface* dst, COrvexSurface* src, const IntRect& area, const IntRect& src_rect);

// Filters over width x height, amount a clamped to 0..256 (0 changes
// nothing, 256 applies fully).
// Every channel c = c * (256 - a) >> 8.
void DarkenSurface(COrvexSurface* surface, int a);
// Every channel c = (c * (256 - a) + 255 * (a + 1)) >> 8.
void WhitenSurface(COrvexSurface* surface, int a);
// Toward the pixel's grey value; alpha kept.
void GreySurface(COrvexSurface* surface, int a);
// Toward the pixel's sepia tone; alpha kept.
void SepiaSurface(COrvexSurface* surface, int a);
// R, G and B become c * (A + 1) >> 8; the alpha byte becomes 0.
void PremultiplySurfaceAlpha(COrvexSurface* surface);

// cols = 1 + the largest column holding a non-zero pixel (0 when none),
// rows likewise, over width x height. Returns *out.
IntSize& GetSurfaceContentExtent(const COrvexSurface* surface, IntSize* out);

// Copies a block of block.w x block.h pixels whose rows lie src_pitch apart
// into a packed destination of dst_size.w x dst_size.h pixels. An empty
// block copies nothing and returns 1; a block larger than the destination
// or a null buffer returns 0.
int CopyPixelBlock(uint32_t* dst, IntSize dst_size, int src_pitch, const uint32_t* src, IntSize block);
