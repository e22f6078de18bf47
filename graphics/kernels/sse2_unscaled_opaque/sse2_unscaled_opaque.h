// The SSE2 unscaled opaque family: 42 members for operators 0, 4 and 8 at
// the unscaled geometry with the SSE2 bit, generated from the SSE2
// unscaled frame (core/frame_unscaled_sse2.h) in three translation units,
// one per operator group. Without SSE2 at compile time the family has no
// members (the SSE2 flag is then 0, so its entries are never reached).
//
// Members of the option sets without tint also come in an AVX-512 form
// (core/frame_unscaled_avx512.h) and an AVX2 form
// (core/frame_unscaled_avx2.h) with the same pixels; the family registers
// the widest a processor runs in place of their SSE2 twins.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/kernels/registry.h"

// The widest vectors of the unscaled opaque members in the table.
enum class WideVectors : uint8_t { kNone, kAvx2, kAvx512 };

std::span<const KernelMember> Sse2UnscaledOpaqueNormalMembers();
std::span<const KernelMember> Sse2UnscaledOpaqueAddMembers();
std::span<const KernelMember> Sse2UnscaledOpaqueSubMembers();
// The same 14 indices a group with the members of `wide` where they exist;
// empty for kNone and where the build has none.
std::span<const KernelMember> WideUnscaledOpaqueNormalMembers(WideVectors wide);
std::span<const KernelMember> WideUnscaledOpaqueAddMembers(WideVectors wide);
std::span<const KernelMember> WideUnscaledOpaqueSubMembers(WideVectors wide);

// The widest members this build has and the processor runs: AVX-512, else
// AVX2, else none.
WideVectors WideUnscaledOpaqueMembersRun();
// Whether the processor runs the members of `wide` (kNone: always).
bool ProcessorRuns(WideVectors wide);

// Registers all 42 members: the ones of `wide` where they exist (the caller
// has checked that the processor runs them), else SSE2 only.
void RegisterSse2UnscaledOpaque(KernelRegistry& registry, WideVectors wide);
// The same with WideUnscaledOpaqueMembersRun().
void RegisterSse2UnscaledOpaque(KernelRegistry& registry);
