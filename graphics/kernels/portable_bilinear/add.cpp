// The portable bilinear members of one operator group.
#include "graphics/kernels/core/members.h"
#include "graphics/kernels/core/portable_scaled.h"
#include "graphics/kernels/portable_bilinear/portable_bilinear.h"

namespace {
constexpr auto kMembers = kernel_core::GroupMembers<portable::PortableBilinearFamily, kBlitOpAdd>();
static_assert(kMembers.size() == 70);
}  // namespace

std::span<const KernelMember> PortableBilinearAddMembers() { return kMembers; }
