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
  StageParams(m_blit_params, this, d);
  const std::optional<uint32_t> index = IndexOfValidRequest(*this, d, g_sse2Flag);
  if (!index) return;
  static const KernelTableData& table = KernelTable();
  const BlitKernel fn = table.entries[*index].fn;
  if (fn == nullptr) return;
  fn(*this);
  MarkWritten();
  m_flags = static_cast<uint16_t>(m_flags & ~kSurfaceTextMark);
}
