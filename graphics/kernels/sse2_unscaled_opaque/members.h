// Member collection of the SSE2 unscaled opaque family.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/core/members.h"
#include "graphics/kernels/core/frame_unscaled_avx2.h"
#include "graphics/kernels/core/frame_unscaled_avx512.h"
#include "graphics/kernels/core/opaque_sse2.h"
#include "graphics/kernels/sse2_unscaled_opaque/sse2_unscaled_opaque.h"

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

#if defined(ORVEX_AVX512_MEMBERS) && defined(ORVEX_AVX2_MEMBERS)
// The same indices with the wider member wherever one exists (every option
// set without tint: the AVX-512 one for kBits 512, the AVX2 one for 256),
// the SSE2 member elsewhere.
template <int kBits>
struct WideUnscaledOpaqueFamily : Sse2UnscaledOpaqueFamily {
  static_assert(kBits == 256 || kBits == 512);
  template <KernelKey K>
  static constexpr BlitKernel Kernel() {
    if constexpr (kBits == 512 && HasAvx512Opaque<K>()) {
      return &Avx512Unscaled<K>;
    } else if constexpr (kBits == 256 && HasAvx2Opaque<K>()) {
      return &Avx2Unscaled<K>;
    } else {
      return &Sse2Unscaled<K>;
    }
  }
};

template <int kGroup, int kBits>
constexpr auto WideUnscaledOpaqueMembers() {
  constexpr auto members = GroupMembers<WideUnscaledOpaqueFamily<kBits>, kGroup>();
  static_assert(members.size() == 14, "14 option sets per operator");
  return members;
}
#else
template <int kGroup, int kBits>
constexpr std::array<KernelMember, 0> WideUnscaledOpaqueMembers() {
  return {};
}
#endif

// The members of one operator group for the widest vectors `wide` names.
template <int kGroup>
std::span<const KernelMember> WideUnscaledOpaqueMembersFor(WideVectors wide) {
  static constexpr auto kAvx2 = WideUnscaledOpaqueMembers<kGroup, 256>();
  static constexpr auto kAvx512 = WideUnscaledOpaqueMembers<kGroup, 512>();
  switch (wide) {
    case WideVectors::kAvx2:
      return kAvx2;
    case WideVectors::kAvx512:
      return kAvx512;
    case WideVectors::kNone:
      break;
  }
  return {};
}

}  // namespace kernel_core
