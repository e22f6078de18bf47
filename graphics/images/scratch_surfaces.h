// The three shared scratch surfaces: full-screen pictures (duel and council
// pictures, event pictures, movie stills, online pages) are loaded into
// them one at a time instead of getting surfaces of their own. A load
// replaces the previous picture; pixels outside the loaded area keep what
// an earlier picture left.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/blit_interface/surface.h"

inline constexpr std::array<IntSize, 3> ScratchSurfaceSizes = {{{1920, 1440}, {1920, 968}, {1920, 968}}};

// Null where creation failed. Objects and planes come from pool 6.
extern COrvexSurface* g_scratch_surfaces[3];

// Creates the three surfaces at their sizes, cleared; a failed one stays
// null (or without planes) and the next is still tried.
void CreateScratchSurfaces();
// Reads packed resource `id`, unpacking to w x h pixels, into the top-left
// of scratch surface 0, or, while that surface is lent as a frame surface,
// of a picture surface of the same size kept aside for the run (the
// returned surface is the one that holds the picture). Null when the surface is missing, w or h is not in
// 1..1920 x 1..1440, the resource does not unpack or unpacks to fewer than
// w x h x 4 bytes.
COrvexSurface* LoadPackedImageToScratch(IntSize size, int id);
// Reads stored resource `id` (w x h pixels) into the top-left of scratch
// surface 2, or of its aside surface while it is lent. Null when the surface is missing, w or h is not in
// 1..1920 x 1..968, or the resource does not open.
COrvexSurface* LoadImageToScratch(IntSize size, int id);
// Frees the three surfaces and the aside surfaces and clears the lending
// record (the program never does).
void ReleaseScratchSurfacesForTesting();

// The shared frame surfaces of the dialogs and list windows: slot n lends
// scratch surface n. A picture load never writes into a lent surface.
struct SharedFrameSurfaces {
  int32_t in_use[3] = {};
};
extern SharedFrameSurfaces g_shared_frame_surfaces;

// Marks the first free slot in use (preference not 0: slots 2, 1, 0;
// preference 0: 1, 2, 0) and returns its surface; null with *slot -1 when
// all three are lent (or their surfaces are missing).
COrvexSurface* AcquireSharedFrameSurface(int32_t* slot, SharedFrameSurfaces* record, int32_t preference);
// Frees slot 0..2 and sets *slot to -1; any other value: nothing.
void ReleaseSharedFrameSurface(SharedFrameSurfaces* record, int32_t* slot);
bool IsSharedFrameSurfaceLent(int n);
