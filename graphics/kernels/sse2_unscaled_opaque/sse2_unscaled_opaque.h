// The SSE2 unscaled opaque family: 42 members for operators 0, 4 and 8 at
// the unscaled geometry with the SSE2 bit, generated from the SSE2
// unscaled frame (core/frame_unscaled_sse2.h) in three translation units,
// one per operator group. Without SSE2 at compile time the family has no
// members (the SSE2 flag is then 0, so its entries are never reached).
#pragma once

#include <span>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/kernels/registry.h"

std::span<const KernelMember> Sse2UnscaledOpaqueNormalMembers();
std::span<const KernelMember> Sse2UnscaledOpaqueAddMembers();
std::span<const KernelMember> Sse2UnscaledOpaqueSubMembers();

// Registers all 42 members.
void RegisterSse2UnscaledOpaque(KernelRegistry& registry);
