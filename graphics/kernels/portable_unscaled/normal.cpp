// The portable unscaled members of one operator group.
#include "graphics/kernels/portable_unscaled/frame.h"
#include "graphics/kernels/portable_unscaled/portable_unscaled.h"

namespace {
constexpr auto kMembers = portable::GroupMembers<kBlitOpNormal>();
static_assert(kMembers.size() == 84);
}  // namespace

std::span<const KernelMember> PortableUnscaledNormalMembers() { return kMembers; }
