// The portable nearest family: 196 members for the scaled geometry, generated
// from one frame (core/portable_scaled.h) in three translation units, one per
// operator group.
#pragma once

#include <span>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/kernels/registry.h"

std::span<const KernelMember> PortableNearestNormalMembers();
std::span<const KernelMember> PortableNearestAddMembers();
std::span<const KernelMember> PortableNearestSubMembers();

// Registers all 196 members.
void RegisterPortableNearest(KernelRegistry& registry);
