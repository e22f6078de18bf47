// Raw image resources (header-less 32-bit pictures stored unpacked in the
// archives, width x height pixels row by row), piecewise-linear tables and
// the mouse-click latch that lets waits be skipped.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/surface.h"

namespace hvgl {
class IInputStream;
class IMemoryAllocator;
}  // namespace hvgl

// Opens resource `id` and reads a region of it (ReadRawImageRegion); 0,
// holder untouched, when the resource does not open; 0 with a line in the
// error log when it holds fewer bytes than the region needs (an entry
// without data included).
int LoadRawImageFile(int id, COrvexSurface** holder, hvgl::IMemoryAllocator* allocator, int width, int height,
                     const IntRect& source, const IntRect& dest);
// Copies min(sw, dw) x min(sh, dh) pixels of a width x height picture from
// (sx, sy) to (dx, dy) of the surface, clipped to the surface and to the
// picture; the stream moves forward only. An empty holder first gets a new
// cleared surface of dw x dh from the allocator. 0 for a null stream, an
// empty holder without allocator, a failed surface allocation, or a stream
// that ends before the region's last pixel (what was read stays: the
// caller must not show the surface as the picture).
int ReadRawImageRegion(hvgl::IInputStream* stream, COrvexSurface** holder, hvgl::IMemoryAllocator* allocator, int width,
                       int height, const IntRect& source, const IntRect& dest);

struct InterpolationKey {
  int32_t key;
  int32_t value;
};
struct InterpolationPairKey {
  int32_t key;
  int32_t value1;
  int32_t value2;
};
struct InterpolatedPair {
  int32_t value1;
  int32_t value2;
};
// Piecewise-linear lookup over entries sorted by key: below the first key
// its value, above the last key its value, else the first segment with
// distinct keys that holds x (64-bit products, division toward zero).
// Count <= 0 gives 0 (both values 0).
int32_t InterpolatePiecewise(int32_t x, const InterpolationKey* table, int count);
void InterpolatePiecewisePair(int count, int32_t x, InterpolatedPair* out, const InterpolationPairKey* table);

// The movies in their high and low variants, by number 0..12; paths as the
// archive of movies names them (backslashes; the file layer converts).
inline constexpr int kMovieCount = 13;
// 1 when the machine has fewer than two logical processors or the display
// manager's screen is narrower than 1366 or lower than 768 (no display
// manager counts as low); else 0.
int IsLowEndMachine();
// The low variant's path on a low-end machine, else the high one's; ""
// for n outside 0..12.
const char* GetMoviePath(int n);

// The click latch, polled once per frame by skippable waits. Reset forgets
// earlier presses; Consume answers 1 once for each press and release of a
// mouse button seen while the application is active.
void ResetClickLatch();
int ConsumeClickLatch();
