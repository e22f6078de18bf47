// The portable unscaled family: 252 members for operators 0..11 at the
// unscaled geometry, generated from one frame (frame.h) in three
// translation units, one per operator group.
#pragma once

#include <span>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/kernels/registry.h"

std::span<const KernelMember> PortableUnscaledNormalMembers();
std::span<const KernelMember> PortableUnscaledAddMembers();
std::span<const KernelMember> PortableUnscaledSubMembers();

// Registers all 252 members.
void RegisterPortableUnscaled(KernelRegistry& registry);
