// The fog of war's drawing: the back buffer recoloured in 4 x 4 blocks,
// each darkened toward the fog colour by how far it lies outside every
// sight circle and tinted where it meets the edge of the selected unit's
// tactic range. A portable kernel and a vector one, which evaluates four
// circles at a time with prepared reciprocals; the vector kernel blends
// with SSE2, or with AVX2 (two blocks a step) where the processor has it,
// and the two draw the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace battle {

// The coordinate ring: the field position (map units, x in the low and y in
// the high half) shown by map-image pixel (x, y) at (y mod 1200) x 1920 +
// (x mod 1920).
inline constexpr int32_t kFogRingWidth = 1920;
inline constexpr int32_t kFogRingHeight = 1200;
inline constexpr size_t FogRingIndex(int32_t x, int32_t y) {
  return static_cast<size_t>(y % kFogRingHeight) * kFogRingWidth + static_cast<size_t>(x % kFogRingWidth);
}

// Sight circles in groups of four: inner and outer radii squared, the
// reciprocal 0xFFFFFFFF / max(1, outer - inner) the SSE2 kernel uses in
// place of the outer value, and the centres (x low, y high, map units).
struct FogCircleGroup {
  int32_t inner[4];
  int32_t outer[4];
  uint32_t reciprocal[4];
  uint32_t centre[4];
};
inline constexpr int kFogMaxCircles = 34;
inline constexpr int kFogCircleGroups = 32;

// The tactic-range shape; all zero for none.
struct FogSpot {
  int32_t inner = 0;
  int32_t middle = 0;
  int32_t outer = 0;
  int32_t t = 0;
  int32_t t_complement = 0;
  int16_t x = 0;
  int16_t y = 0;
  int16_t hx = 0;
  int16_t hy = 0;
  int16_t e = 0;
  int16_t c = 0;
  int32_t g = 0;
  uint32_t reciprocal_inner = 0;  // 0xFFFFFFFF / (middle - inner), 0 when not positive
  uint32_t reciprocal_outer = 0;  // 0xFFFFFFFF / (outer - middle)
};

// The shape of a tactic of range values c (depth), e (width) and g
// (forward offset), with glow t, at a leader position and facing (length
// 32768). The thresholds' products are 64-bit, saturated to 32 bits.
FogSpot MakeFogSpot(int32_t c, int32_t e, int32_t g, int32_t t, int16_t x, int16_t y, int16_t hx, int16_t hy);

// What both kernels read.
struct FogDraw {
  int32_t width = 1;
  int32_t height = 1;
  const uint32_t* ring = nullptr;
  int32_t view_x = 0;
  int32_t view_y = 0;
  const FogCircleGroup* circles = nullptr;
  int32_t circle_count = 0;
  const FogSpot* spot = nullptr;
  uint32_t fog_colour = 0;
  uint32_t tint_colour = 0x008CA6DB;
};

// One block's levels: the fog α (0..128) and the tint β.
struct FogLevels {
  int32_t alpha;
  int32_t beta;
};
// The portable arithmetic, and the SSE2 kernel's own (reciprocals, shifts
// toward minus infinity, no tint floor), for the field position (x, y).
FogLevels FogBlockLevels(const FogDraw& d, int32_t x, int32_t y);
FogLevels FogBlockLevelsVector(const FogDraw& d, int32_t x, int32_t y);

// Recolours `pixels` (rows of `pitch` pixels, `rows` rows) from the top-left
// corner: the width raised to a multiple of 4, the height in block rows of
// four, the last one clipped to `rows`.
void DrawFogPortable(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows);
void DrawFogSse2(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows);
// The SSE2 kernel's pixels, blended with AVX2; DrawFogSse2 itself on a
// processor without AVX2 (FogAvx2Available false).
void DrawFogAvx2(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows);
bool FogAvx2Available();

// A member of the fog kernels' table.
struct FogKernel {
  const char* name;
  void (*draw)(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows);
};
// The member DrawFog draws with: the first of avx2, sse2 and portable that
// the process allows (the vector members while g_sse2Flag is set, AVX2 on a
// processor that has it); portable always can.
const FogKernel& FogKernelOfProcess();
void DrawFog(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows);

}  // namespace battle
