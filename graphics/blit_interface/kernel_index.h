// The kernel index: how a blit's options become one of the 3072 entries of
// the kernel table, which entries hold a kernel, which entries share one
// member, and which family owns each member.
//
//   bits 0-3   operator (4 * group + alpha handling)
//   bit 4      opacity stage (opacity < 255)
//   bit 5      tint stage (tint != 0x40404040)
//   bit 6      depth test
//   bit 7      depth write
//   bit 8      constant depth (constant depth word != 0)
//   bit 9      SSE2 kernels allowed (g_sse2Flag)
//   bits 10-11 geometry 1 (0x400) or 2 (0x800); geometry 0 adds nothing
#pragma once

#include <cstdint>

#include "graphics/blit_interface/blit_params.h"

inline constexpr uint32_t kIndexOperatorMask = 0x00F;
inline constexpr uint32_t kIndexOpacity = 0x010;
inline constexpr uint32_t kIndexTint = 0x020;
inline constexpr uint32_t kIndexDepthTest = 0x040;
inline constexpr uint32_t kIndexDepthWrite = 0x080;
inline constexpr uint32_t kIndexConstDepth = 0x100;
inline constexpr uint32_t kIndexSse2 = 0x200;
inline constexpr uint32_t kIndexBilinear = 0x400;
inline constexpr uint32_t kIndexNearest = 0x800;
inline constexpr uint32_t kKernelTableSize = 0xC00;

// One table index spelled out. A structural type, so a kernel template can
// take it as its argument.
struct KernelKey {
  int group = 0;     // 0 normal, 1 add, 2 subtract (3 for operators 12..15)
  int handling = 0;  // 0 opaque, 1 alpha test, 2 blend, 3 blend with alpha max
  bool opacity = false;
  bool tint = false;
  bool test = false;
  bool write = false;
  bool constant = false;
  bool sse2 = false;
  int geometry = 0;  // 0 unscaled, 1 bilinear, 2 nearest

  constexpr int Operator() const { return group * 4 + handling; }

  static constexpr KernelKey Decode(uint32_t index) {
    KernelKey k;
    k.group = static_cast<int>((index & kIndexOperatorMask) >> 2);
    k.handling = static_cast<int>(index & 3);
    k.opacity = (index & kIndexOpacity) != 0;
    k.tint = (index & kIndexTint) != 0;
    k.test = (index & kIndexDepthTest) != 0;
    k.write = (index & kIndexDepthWrite) != 0;
    k.constant = (index & kIndexConstDepth) != 0;
    k.sse2 = (index & kIndexSse2) != 0;
    k.geometry = static_cast<int>((index >> 10) & 3);
    return k;
  }

  constexpr uint32_t Encode() const {
    return static_cast<uint32_t>(Operator()) | (opacity ? kIndexOpacity : 0) | (tint ? kIndexTint : 0) |
           (test ? kIndexDepthTest : 0) | (write ? kIndexDepthWrite : 0) | (constant ? kIndexConstDepth : 0) |
           (sse2 ? kIndexSse2 : 0) | (static_cast<uint32_t>(geometry) << 10);
  }

  friend constexpr bool operator==(const KernelKey&, const KernelKey&) = default;
};

// Whether the entry holds a kernel: never for operators 12..15, and not for
// operators 5, 9 and 11 in the scaled geometries.
constexpr bool Occupied(uint32_t index) {
  if (index >= kKernelTableSize) return false;
  const uint32_t op = index & kIndexOperatorMask;
  if (op >= 12) return false;
  const uint32_t geometry = (index >> 10) & 3;
  if (geometry != 0 && (op == 5 || op == 9 || op == 11)) return false;
  return true;
}

// The canonical index of the member that serves an entry: opaque copy and
// alpha test ignore opacity, the constant depth matters only with a depth
// test or write, and alpha test and the subtract's blend with alpha max
// (operator 11) have no SSE2 kernels.
constexpr uint32_t MemberOf(uint32_t index) {
  const uint32_t handling = index & 3;
  uint32_t m = index;
  if (handling == kAlphaOpaque || handling == kAlphaTest) m &= ~kIndexOpacity;
  if ((m & (kIndexDepthTest | kIndexDepthWrite)) == 0) m &= ~kIndexConstDepth;
  if (handling == kAlphaTest || (index & kIndexOperatorMask) == 11) m &= ~kIndexSse2;
  return m;
}

constexpr bool IsCanonical(uint32_t index) { return Occupied(index) && MemberOf(index) == index; }

// The family that owns an entry's member; kNone for an empty entry.
constexpr KernelFamily OwnerOf(uint32_t index) {
  if (!Occupied(index)) return KernelFamily::kNone;
  const uint32_t m = MemberOf(index);
  const bool sse2 = (m & kIndexSse2) != 0;
  const uint32_t handling = m & 3;
  switch ((m >> 10) & 3) {
    case 0:
      if (!sse2) return KernelFamily::kPortableUnscaled;
      return handling == kAlphaOpaque ? KernelFamily::kSse2UnscaledOpaque : KernelFamily::kSse2UnscaledBlend;
    case 1:
      return sse2 ? KernelFamily::kSse2Scaled : KernelFamily::kPortableBilinear;
    default:
      return sse2 ? KernelFamily::kSse2Scaled : KernelFamily::kPortableNearest;
  }
}

// Where a missing SSE2 member falls back to: the portable member of the same
// geometry.
constexpr uint32_t PortableFallbackOf(uint32_t index) { return MemberOf(index & ~kIndexSse2); }

// Entries a family owns and distinct members it has, derived from the rules.
constexpr int FamilyEntryCount(KernelFamily family) {
  int n = 0;
  for (uint32_t i = 0; i < kKernelTableSize; ++i) n += OwnerOf(i) == family ? 1 : 0;
  return n;
}

constexpr int FamilyMemberCount(KernelFamily family) {
  int n = 0;
  for (uint32_t i = 0; i < kKernelTableSize; ++i) n += (IsCanonical(i) && OwnerOf(i) == family) ? 1 : 0;
  return n;
}

constexpr int OccupiedEntryCount() {
  int n = 0;
  for (uint32_t i = 0; i < kKernelTableSize; ++i) n += Occupied(i) ? 1 : 0;
  return n;
}

static_assert(KernelKey::Decode(0x1F3).Encode() == 0x1F3);
