// The portable unscaled members of one operator group.
#include "graphics/kernels/portable_unscaled/frame.h"
#include "graphics/kernels/portable_unscaled/portable_unscaled.h"

namespace {
constexpr auto kMembers = portable::GroupMembers<kBlitOpAdd>();
static_assert(kMembers.size() == 84);
}  // namespace

std::span<const KernelMember> PortableUnscaledAddMembers() { return kMembers; }
