// Member collection of the SSE2 unscaled opaque family.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/core/members.h"
#include "graphics/kernels/core/frame_unscaled_avx512.h"
#include "graphics/kernels/core/opaque_sse2.h"

namespace kernel_core {

#if defined(__SSE2__)
// The family owns canonical indices 0x200..0x3FF only.
struct Sse2UnscaledOpaqueFamily {
  static constexpr KernelFamily kFamily = KernelFamily::kSse2UnscaledOpaque;
  static constexpr uint32_t kFirst = 0x200;
  static constexpr uint32_t kEnd = 0x400;
  template <KernelKey K>
  static constexpr BlitKernel Kernel() {
    return &Sse2Unscaled<K>;
  }
};

template <int kGroup>
constexpr auto Sse2UnscaledOpaqueMembers() {
  constexpr auto members = GroupMembers<Sse2UnscaledOpaqueFamily, kGroup>();
  static_assert(members.size() == 14, "14 option sets per operator");
  return members;
}
#else
template <int kGroup>
constexpr std::array<KernelMember, 0> Sse2UnscaledOpaqueMembers() {
  return {};
}
#endif

#if defined(ORVEX_AVX512_MEMBERS)
// The same indices with the AVX-512 member wherever one exists (every
// option set without tint), the SSE2 member elsewhere.
struct WideUnscaledOpaqueFamily : Sse2UnscaledOpaqueFamily {
  template <KernelKey K>
  static constexpr BlitKernel Kernel() {
    if constexpr (HasAvx512Opaque<K>()) {
      return &Avx512Unscaled<K>;
    } else {
      return &Sse2Unscaled<K>;
    }
  }
};

template <int kGroup>
constexpr auto WideUnscaledOpaqueMembers() {
  constexpr auto members = GroupMembers<WideUnscaledOpaqueFamily, kGroup>();
  static_assert(members.size() == 14, "14 option sets per operator");
  return members;
}
#else
template <int kGroup>
constexpr std::array<KernelMember, 0> WideUnscaledOpaqueMembers() {
  return {};
}
#endif

}  // namespace kernel_core
