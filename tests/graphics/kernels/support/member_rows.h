// The shape of every kernel family's member table: one row per member,
// keyed by operator group, alpha handling, the opacity and tint stages, the
// depth state, the SSE2 bit and the geometry, with every table index the
// member fills.
#pragma once

#include <array>
#include <cstdint>

namespace graphics_test {

enum class DepthState { kNone, kTest, kWrite, kTestWrite, kTestConst, kWriteConst, kTestWriteConst };

struct MemberRow {
  int group;     // 0 normal, 1 add, 2 subtract
  int handling;  // 0 opaque, 1 alpha test, 2 blend, 3 blend with alpha max
  bool opacity;
  bool tint;
  DepthState depth;
  uint16_t member;
  int count;                        // indices used
  std::array<uint16_t, 8> indices;  // every index the member fills
  bool sse2 = false;
  int geometry = 0;  // 0 unscaled, 1 bilinear, 2 nearest
};

}  // namespace graphics_test
