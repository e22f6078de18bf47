// The blit dispatcher: COrvexSurface::Blit turns a BlitDescriptor into a
// kernel index and runs the kernel found there.
#pragma once

#include <cstdint>
#include <optional>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"

// The table index a blit onto dst would run, with sse2_flag (0 or 0x200) as
// bit 9; nothing when the blit draws nothing before the table is consulted:
// no source, an extent of 0, a surface without colour plane, an operator
// outside 0..31, a geometry other than 0..2, a scaled rectangle outside
// kMaxScaledCoordinate, or an index beyond the table. Depth bits are set
// only when the destination has a depth plane and the constant depth is not
// 0 or the source has a depth plane; other depth requests are dropped. A
// blend with alpha max (operators 3, 7, 11) of a surface onto itself never
// sets bit 9: the portable members serve it, pair by pair.
std::optional<uint32_t> ComputeKernelIndex(const COrvexSurface& dst, const BlitDescriptor& desc, uint32_t sse2_flag);
// The same with g_sse2Flag.
std::optional<uint32_t> ComputeKernelIndex(const COrvexSurface& dst, const BlitDescriptor& desc);
