// The SSE2 unscaled blend family: 140 members for operators 2, 3, 6, 7 and 10 at
// the unscaled geometry with the SSE2 bit, generated from the SSE2
// unscaled frame (core/frame_unscaled_sse2.h) and the blend stage
// (core/blend_sse2.h) in three translation units, one per operator group.
// Without SSE2 at compile time the family has no members (the SSE2 flag is
// then 0, so its entries are never reached).
#pragma once

#include <span>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/kernels/registry.h"

std::span<const KernelMember> Sse2UnscaledBlendNormalMembers();
std::span<const KernelMember> Sse2UnscaledBlendAddMembers();
std::span<const KernelMember> Sse2UnscaledBlendSubMembers();

// Registers all 140 members.
void RegisterSse2UnscaledBlend(KernelRegistry& registry);
