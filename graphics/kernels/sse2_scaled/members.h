// Member collection of the SSE2 scaled family, one operator group of one
// geometry at a time.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/core/blend_max_sse2.h"
#include "graphics/kernels/core/members.h"
#include "graphics/kernels/core/sse2_scaled.h"

namespace kernel_core {

#if defined(__SSE2__)
template <uint32_t kGeometryBits, int kGroup>
constexpr auto Sse2ScaledMembers() {
  constexpr auto members = GroupMembers<Sse2ScaledFamily<kGeometryBits>, kGroup>();
  static_assert(members.size() == (kGroup == kBlitOpSub ? 42 : 70),
                "14 opaque and 28 blend option sets per operator group and geometry, and 28 blend with alpha max "
                "but for the subtract");
  return members;
}
#else
template <uint32_t kGeometryBits, int kGroup>
constexpr std::array<KernelMember, 0> Sse2ScaledMembers() {
  return {};
}
#endif

}  // namespace kernel_core
