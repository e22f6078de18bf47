// The records of one blit: the caller's request (BlitDescriptor), the copy the
// dispatcher stages in the destination surface for the kernels (BlitParams),
// the kernel signature and the records kernel families register with.
#pragma once

#include <cstdint>

class COrvexSurface;

// Operator groups (m_operator = 4 * group + alpha handling).
inline constexpr int kBlitOpNormal = 0;
inline constexpr int kBlitOpAdd = 1;
inline constexpr int kBlitOpSub = 2;

// Alpha handlings.
inline constexpr int kAlphaOpaque = 0;
inline constexpr int kAlphaTest = 1;
inline constexpr int kAlphaBlend = 2;
inline constexpr int kAlphaBlendMax = 3;

// Geometries.
inline constexpr int kGeomUnscaled = 0;
inline constexpr int kGeomBilinear = 1;
inline constexpr int kGeomNearest = 2;

inline constexpr uint8_t kOpacityFull = 255;

// Scaled blits draw nothing when a coordinate, an extent or an end of either
// rectangle lies outside this range (their positions are 16.16 numbers).
inline constexpr int32_t kMaxScaledCoordinate = 32767;
inline constexpr uint32_t kTintNeutral = 0x40404040;

// The sprites' default operator: operator 0 with the opacity bit, so it
// selects the opaque copy.
inline constexpr int kBlitOpSpriteDefault = 16;

struct BlitDescriptor {
  COrvexSurface* m_p_source = nullptr;
  int32_t m_src_x = 0;
  int32_t m_src_y = 0;
  int32_t m_src_w = 0;  // the sign is the direction of travel
  int32_t m_src_h = 0;
  int32_t m_dst_x = 0;
  int32_t m_dst_y = 0;
  int32_t m_dst_w = 0;
  int32_t m_dst_h = 0;
  uint8_t m_opacity = kOpacityFull;
  uint32_t m_tint = kTintNeutral;  // bytes A, R, G, B; 0x40 = 1.0
  uint32_t m_const_depth = 0;      // 0: depths come from the source's depth plane
  uint32_t m_user_value = 0;       // carried along; no kernel reads it
  int32_t m_depth_test = 0;
  int32_t m_depth_write = 0;
  int32_t m_geometry = kGeomUnscaled;
  int32_t m_operator = 0;  // 4 * group + alpha handling
};

// Staged in the destination surface by COrvexSurface::Blit; a kernel reads
// its whole task from here and from the two surfaces' planes, pitches and
// heights.
struct BlitParams {
  COrvexSurface* m_p_dest = nullptr;
  COrvexSurface* m_p_source = nullptr;
  int32_t m_dst_x = 0;
  int32_t m_dst_y = 0;
  int32_t m_dst_w = 0;
  int32_t m_dst_h = 0;
  int32_t m_src_x = 0;
  int32_t m_src_y = 0;
  int32_t m_src_w = 0;
  int32_t m_src_h = 0;
  uint8_t m_opacity = kOpacityFull;
  uint32_t m_tint = kTintNeutral;
  uint32_t m_const_depth = 0;
  uint32_t m_user_value = 0;
};

// The staged copy of a request: what the dispatcher (and the reference model
// beside it) writes into the destination's BlitParams before a kernel runs.
// The fields are written one by one into p: the dispatcher stages into the
// surface itself, where a record built on the stack and then assigned was
// stored in narrow pieces and read back 16 bytes at a time, a read that
// waited for those stores to leave.
inline void StageParams(BlitParams& p, COrvexSurface* dest, const BlitDescriptor& d) {
  p.m_p_dest = dest;
  p.m_p_source = d.m_p_source;
  p.m_dst_x = d.m_dst_x;
  p.m_dst_y = d.m_dst_y;
  p.m_dst_w = d.m_dst_w;
  p.m_dst_h = d.m_dst_h;
  p.m_src_x = d.m_src_x;
  p.m_src_y = d.m_src_y;
  p.m_src_w = d.m_src_w;
  p.m_src_h = d.m_src_h;
  p.m_opacity = d.m_opacity;
  p.m_tint = d.m_tint;
  p.m_const_depth = d.m_const_depth;
  p.m_user_value = d.m_user_value;
}

inline BlitParams StagedParams(COrvexSurface* dest, const BlitDescriptor& d) {
  BlitParams p;
  StageParams(p, dest, d);
  return p;
}

// A pixel routine of the kernel table, run on the destination surface.
using BlitKernel = void (*)(COrvexSurface& dst);

// The families that fill the kernel table; each owns a fixed set of
// canonical indices (kernel_index.h).
enum class KernelFamily : uint8_t {
  kNone = 0,
  kPortableUnscaled,
  kSse2UnscaledOpaque,
  kSse2UnscaledBlend,
  kPortableBilinear,
  kPortableNearest,
  kSse2Scaled,
};
inline constexpr int kKernelFamilyCount = 7;  // kNone included

constexpr const char* KernelFamilyName(KernelFamily family) {
  switch (family) {
    case KernelFamily::kPortableUnscaled:
      return "portable unscaled";
    case KernelFamily::kSse2UnscaledOpaque:
      return "SSE2 unscaled opaque";
    case KernelFamily::kSse2UnscaledBlend:
      return "SSE2 unscaled blend";
    case KernelFamily::kPortableBilinear:
      return "portable bilinear";
    case KernelFamily::kPortableNearest:
      return "portable nearest";
    case KernelFamily::kSse2Scaled:
      return "SSE2 scaled";
    case KernelFamily::kNone:
      break;
  }
  return "none";
}

// One member a family registers: the canonical table index it is built for.
struct KernelMember {
  uint16_t index;
  BlitKernel fn;
};
