// Member collection of a kernel family: a constexpr pass over a range of
// table indices picks the canonical indices the family owns for one
// operator group and takes the family's kernel template at each of them.
// No member list is written by hand.
//
// A family describes itself with a traits type:
//   static constexpr KernelFamily kFamily;
//   static constexpr uint32_t kFirst, kEnd;  // the scanned indices
//   template <KernelKey K> static constexpr BlitKernel Kernel();
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/kernel_index.h"

namespace kernel_core {

// Whether index i is the canonical index of a member of group kGroup.
template <class Family, int kGroup>
constexpr bool IsGroupMember(uint32_t i) {
  return IsCanonical(i) && OwnerOf(i) == Family::kFamily && KernelKey::Decode(i).group == kGroup;
}

// The member built for index I of group kGroup, or null when I is not one.
template <class Family, int kGroup, uint32_t I>
constexpr BlitKernel KernelOrNull() {
  if constexpr (IsGroupMember<Family, kGroup>(I)) {
    return Family::template Kernel<KernelKey::Decode(I)>();
  } else {
    return nullptr;
  }
}

template <class Family, int kGroup, size_t... I>
constexpr std::array<BlitKernel, sizeof...(I)> MemberSlots(std::index_sequence<I...>) {
  return {KernelOrNull<Family, kGroup, Family::kFirst + static_cast<uint32_t>(I)>()...};
}

template <class Family, int kGroup>
constexpr size_t CountMembers() {
  size_t n = 0;
  for (uint32_t i = Family::kFirst; i < Family::kEnd; ++i) n += IsGroupMember<Family, kGroup>(i) ? 1 : 0;
  return n;
}

// Every member of one operator group, in index order.
template <class Family, int kGroup>
constexpr auto GroupMembers() {
  constexpr size_t kScanned = Family::kEnd - Family::kFirst;
  constexpr std::array<BlitKernel, kScanned> slots = MemberSlots<Family, kGroup>(std::make_index_sequence<kScanned>{});
  std::array<KernelMember, CountMembers<Family, kGroup>()> out{};
  size_t n = 0;
  for (uint32_t i = Family::kFirst; i < Family::kEnd; ++i) {
    if (IsGroupMember<Family, kGroup>(i)) out[n++] = KernelMember{static_cast<uint16_t>(i), slots[i - Family::kFirst]};
  }
  return out;
}

}  // namespace kernel_core
