// The SSE2 scaled family: 364 members for operators 0, 2, 3, 4, 6, 7, 8 and 10 at
// the bilinear and nearest geometries with the SSE2 bit, generated from the
// SSE2 scaled frame (core/sse2_scaled.h) in six translation units, one per
// geometry and operator group. Without SSE2 at compile time the family has
// no members (the SSE2 flag is then 0, so its entries are never reached).
#pragma once

#include <span>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/kernels/registry.h"

std::span<const KernelMember> Sse2BilinearNormalMembers();
std::span<const KernelMember> Sse2BilinearAddMembers();
std::span<const KernelMember> Sse2BilinearSubMembers();
std::span<const KernelMember> Sse2NearestNormalMembers();
std::span<const KernelMember> Sse2NearestAddMembers();
std::span<const KernelMember> Sse2NearestSubMembers();

// Registers all 364 members.
void RegisterSse2Scaled(KernelRegistry& registry);
