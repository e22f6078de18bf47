// The SSE2 unscaled opaque members of one operator group.
#include "graphics/kernels/sse2_unscaled_opaque/members.h"
#include "graphics/kernels/sse2_unscaled_opaque/sse2_unscaled_opaque.h"

namespace {
constexpr auto kMembers = kernel_core::Sse2UnscaledOpaqueMembers<kBlitOpAdd>();
}  // namespace

std::span<const KernelMember> Sse2UnscaledOpaqueAddMembers() { return kMembers; }
std::span<const KernelMember> WideUnscaledOpaqueAddMembers(WideVectors wide) {
  return kernel_core::WideUnscaledOpaqueMembersFor<kBlitOpAdd>(wide);
}
