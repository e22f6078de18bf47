// The portable nearest members of one operator group.
#include "graphics/kernels/core/members.h"
#include "graphics/kernels/core/portable_scaled.h"
#include "graphics/kernels/portable_nearest/portable_nearest.h"

namespace {
constexpr auto kMembers = kernel_core::GroupMembers<portable::PortableNearestFamily, kBlitOpAdd>();
static_assert(kMembers.size() == 70);
}  // namespace

std::span<const KernelMember> PortableNearestAddMembers() { return kMembers; }
