// The SSE2 unscaled opaque family: 42 members for operators 0, 4 and 8 at
// the unscaled geometry with the SSE2 bit, generated from the SSE2
// unscaled frame (core/frame_unscaled_sse2.h) in three translation units,
// one per operator group. Without SSE2 at compile time the family has no
// members (the SSE2 flag is then 0, so its entries are never reached).
//
// Members of the option sets without tint also come in an AVX-512 form
// (core/frame_unscaled_avx512.h) with the same pixels; the family registers
// those in place of their SSE2 twins on a processor that runs them.
#pragma once

#include <span>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/kernels/registry.h"

std::span<const KernelMember> Sse2UnscaledOpaqueNormalMembers();
std::span<const KernelMember> Sse2UnscaledOpaqueAddMembers();
std::span<const KernelMember> Sse2UnscaledOpaqueSubMembers();
// The same 14 indices a group with the AVX-512 members where they exist;
// empty where the build has none.
std::span<const KernelMember> WideUnscaledOpaqueNormalMembers();
std::span<const KernelMember> WideUnscaledOpaqueAddMembers();
std::span<const KernelMember> WideUnscaledOpaqueSubMembers();

// Whether this build has the AVX-512 members and the processor runs them.
bool WideUnscaledOpaqueMembersRun();

// Registers all 42 members: with `wide`, the AVX-512 ones where they exist
// (the caller has checked WideUnscaledOpaqueMembersRun), else SSE2 only.
void RegisterSse2UnscaledOpaque(KernelRegistry& registry, bool wide);
// The same, wide when WideUnscaledOpaqueMembersRun().
void RegisterSse2UnscaledOpaque(KernelRegistry& registry);
