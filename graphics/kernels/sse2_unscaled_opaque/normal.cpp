// The SSE2 unscaled opaque members of one operator group.
#include "graphics/kernels/sse2_unscaled_opaque/members.h"
#include "graphics/kernels/sse2_unscaled_opaque/sse2_unscaled_opaque.h"

namespace {
constexpr auto kMembers = kernel_core::Sse2UnscaledOpaqueMembers<kBlitOpNormal>();
}  // namespace

std::span<const KernelMember> Sse2UnscaledOpaqueNormalMembers() { return kMembers; }
std::span<const KernelMember> WideUnscaledOpaqueNormalMembers(WideVectors wide) {
  return kernel_core::WideUnscaledOpaqueMembersFor<kBlitOpNormal>(wide);
}
