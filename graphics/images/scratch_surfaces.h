// The three shared scratch surfaces: full-screen pictures (duel and council
// pictures, event pictures, movie stills, online pages) are loaded into
// them one at a time instead of getting surfaces of their own. A load
// replaces the previous picture; pixels outside the loaded area keep what
// an earlier picture left.
#pragma once

#include <array>

#include "graphics/blit_interface/surface.h"

inline constexpr std::array<IntSize, 3> ScratchSurfaceSizes = {{{1920, 1440}, {1920, 968}, {1920, 968}}};

// Null where creation failed. Objects and planes come from pool 6.
extern COrvexSurface* g_scratch_surfaces[3];

// Creates the three surfaces at their sizes, cleared; a failed one stays
// null (or without planes) and the next is still tried.
void CreateScratchSurfaces();
// Reads packed resource `id`, unpacking to w x h pixels, into the top-left
// of scratch surface 0. Null when the surface is missing, w or h is not in
// 1..1920 x 1..1440, the resource does not unpack or unpacks to fewer than
// w x h x 4 bytes.
COrvexSurface* LoadPackedImageToScratch(IntSize size, int id);
// Reads stored resource `id` (w x h pixels) into the top-left of scratch
// surface 2. Null when the surface is missing, w or h is not in
// 1..1920 x 1..968, or the resource does not open.
COrvexSurface* LoadImageToScratch(IntSize size, int id);
// Frees the three surfaces (the program never does).
void ReleaseScratchSurfacesForTesting();
