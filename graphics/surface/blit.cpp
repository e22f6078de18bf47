#include "graphics/surface/blit.h"

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/surface/kernel_table.h"
#include "graphics/surface/sse2.h"

namespace {

bool RequestValid(const COrvexSurface& dst, const BlitDescriptor& d) {
  return d.m_p_source != nullptr && d.m_src_w != 0 && d.m_src_h != 0 && d.m_dst_w != 0 && d.m_dst_h != 0 &&
         dst.m_pixels != nullptr && d.m_p_source->m_pixels != nullptr;
}

bool InScaledRange(int32_t start, int32_t extent) {
  const int64_t end = int64_t{start} + extent;
  auto ok = [](int64_t v) { return v >= -kMaxScaledCoordinate && v <= kMaxScaledCoordinate; };
  return ok(start) && ok(extent) && ok(end);
}

// The index of a request already found valid: a blit checks the request
// once, and this stays in line in it (a small sprite's draw is a few dozen
// nanoseconds, of which a call and a second check were a third).
[[gnu::always_inline]] inline std::optional<uint32_t> IndexOfValidRequest(const COrvexSurface& dst,
                                                                          const BlitDescriptor& d, uint32_t sse2_flag) {
  if (d.m_operator < 0 || d.m_operator >= 32) return std::nullopt;
  uint32_t geometry_bits = 0;
  switch (d.m_geometry) {
    case kGeomUnscaled:
      break;
    case kGeomBilinear:
      geometry_bits = kIndexBilinear;
      break;
    case kGeomNearest:
      geometry_bits = kIndexNearest;
      break;
    default:
      return std::nullopt;
  }
  if (geometry_bits != 0 && !(InScaledRange(d.m_src_x, d.m_src_w) && InScaledRange(d.m_src_y, d.m_src_h) &&
                              InScaledRange(d.m_dst_x, d.m_dst_w) && InScaledRange(d.m_dst_y, d.m_dst_h))) {
    return std::nullopt;
  }
  const bool depth_usable =
      dst.m_depth_pixels != nullptr && (d.m_const_depth != 0 || d.m_p_source->m_depth_pixels != nullptr);
  uint32_t index = static_cast<uint32_t>(d.m_operator);
  if (d.m_opacity < kOpacityFull) index |= kIndexOpacity;
  if (d.m_tint != kTintNeutral) index |= kIndexTint;
  if (d.m_depth_test != 0 && depth_usable) index |= kIndexDepthTest;
  if (d.m_depth_write != 0 && depth_usable) index |= kIndexDepthWrite;
  if (d.m_const_depth != 0) index |= kIndexConstDepth;
  // A surface blended with alpha max onto itself takes the portable
  // member, whose pairs read what earlier pairs wrote; the SSE2 members of
  // those entries read several pixels ahead and draw overlaps otherwise.
  if ((d.m_operator & 3) != kAlphaBlendMax || d.m_p_source != &dst) index |= sse2_flag & kIndexSse2;
  index |= geometry_bits;
  if (index >= kKernelTableSize) return std::nullopt;
  return index;
}

// StagedParams written field by field into the surface. Built as a copy
// on the stack and then assigned, the record's small fields were stored one
// by one and read back 16 bytes at a time, and that read waited for the
// stores to leave (about half of a 20 x 20 copy's dispatch).
inline void StageInPlace(BlitParams& p, COrvexSurface* dest, const BlitDescriptor& d) {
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

}  // namespace

std::optional<uint32_t> ComputeKernelIndex(const COrvexSurface& dst, const BlitDescriptor& d, uint32_t sse2_flag) {
  if (!RequestValid(dst, d)) return std::nullopt;
  return IndexOfValidRequest(dst, d, sse2_flag);
}

std::optional<uint32_t> ComputeKernelIndex(const COrvexSurface& dst, const BlitDescriptor& d) {
  return ComputeKernelIndex(dst, d, g_sse2Flag);
}

void COrvexSurface::Blit(const BlitDescriptor& d) {
  if (!RequestValid(*this, d)) return;
  StageInPlace(m_blit_params, this, d);
  const std::optional<uint32_t> index = IndexOfValidRequest(*this, d, g_sse2Flag);
  if (!index) return;
  static const KernelTableData& table = KernelTable();
  const BlitKernel fn = table.entries[*index].fn;
  if (fn == nullptr) return;
  fn(*this);
  MarkWritten();
  m_flags = static_cast<uint16_t>(m_flags & ~kSurfaceTextMark);
}
