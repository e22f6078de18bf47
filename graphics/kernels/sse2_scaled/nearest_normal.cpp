// The SSE2 scaled members of one geometry and operator group.
#include "graphics/kernels/sse2_scaled/members.h"
#include "graphics/kernels/sse2_scaled/sse2_scaled.h"

namespace {
constexpr auto kMembers = kernel_core::Sse2ScaledMembers<kIndexNearest, kBlitOpNormal>();
}  // namespace

std::span<const KernelMember> Sse2NearestNormalMembers() { return kMembers; }
