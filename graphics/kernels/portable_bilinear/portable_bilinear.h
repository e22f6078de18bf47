// The portable bilinear family: 196 members for the scaled geometry, generated
// from one frame (core/portable_scaled.h) in three translation units, one per
// operator group.
#pragma once

#include <span>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/kernels/registry.h"

std::span<const KernelMember> PortableBilinearNormalMembers();
std::span<const KernelMember> PortableBilinearAddMembers();
std::span<const KernelMember> PortableBilinearSubMembers();

// Registers all 196 members.
void RegisterPortableBilinear(KernelRegistry& registry);
