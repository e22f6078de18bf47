// The SSE2 unscaled blend members of one operator group.
#include "graphics/kernels/sse2_unscaled_blend/members.h"
#include "graphics/kernels/sse2_unscaled_blend/sse2_unscaled_blend.h"

namespace {
constexpr auto kMembers = kernel_core::Sse2UnscaledBlendMembers<kBlitOpSub>();
}  // namespace

std::span<const KernelMember> Sse2UnscaledBlendSubMembers() { return kMembers; }
