// The portable bilinear members of one operator group.
#include "graphics/kernels/core/members.h"
#include "graphics/kernels/core/portable_scaled.h"
#include "graphics/kernels/portable_bilinear/portable_bilinear.h"

namespace {
constexpr auto kMembers = kernel_core::GroupMembers<portable::PortableBilinearFamily, kBlitOpNormal>();
static_assert(kMembers.size() == 84);
}  // namespace

std::span<const KernelMember> PortableBilinearNormalMembers() { return kMembers; }
