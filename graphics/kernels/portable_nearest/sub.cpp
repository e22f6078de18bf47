// The portable nearest members of one operator group.
#include "graphics/kernels/core/members.h"
#include "graphics/kernels/core/portable_scaled.h"
#include "graphics/kernels/portable_nearest/portable_nearest.h"

namespace {
constexpr auto kMembers = kernel_core::GroupMembers<portable::PortableNearestFamily, kBlitOpSub>();
static_assert(kMembers.size() == 42);
}  // namespace

std::span<const KernelMember> PortableNearestSubMembers() { return kMembers; }
