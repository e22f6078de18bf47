// Member collection of the SSE2 unscaled blend family.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/core/blend_sse2.h"
#include "graphics/kernels/core/blend_max_sse2.h"
#include "graphics/kernels/core/members.h"

namespace kernel_core {

#if defined(__SSE2__)
// The family owns canonical indices 0x200..0x3FF only.
struct Sse2UnscaledBlendFamily {
  static constexpr KernelFamily kFamily = KernelFamily::kSse2UnscaledBlend;
  // The range is half open: 0x400 - 0x200 leaves 512 indices, and kEnd itself is outside.
  static constexpr uint32_t kFirst = 0x200;
  static constexpr uint32_t kEnd = 0x400;
  template <KernelKey K>
  static constexpr BlitKernel Kernel() {
    return &Sse2Unscaled<K>;
  }
};

template <int kGroup>
constexpr auto Sse2UnscaledBlendMembers() {
  constexpr auto members = GroupMembers<Sse2UnscaledBlendFamily, kGroup>();
  // Counted at compile time: 56 normal, 56 add and 28 subtract members make the family's 140. A
  // change in what GroupMembers selects stops the build here.
  static_assert(members.size() == (kGroup == kBlitOpSub ? 28 : 56),
                "28 option sets per operator: blend, and blend with alpha max but for the subtract");
  return members;
}
#else
template <int kGroup>
constexpr std::array<KernelMember, 0> Sse2UnscaledBlendMembers() {
  // An empty array keeps the callers compiling without SSE2; their spans then have size 0.
  return {};
}
#endif

}  // namespace kernel_core
