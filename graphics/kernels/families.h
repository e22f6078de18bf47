// The one list of kernel families present in the program.
#pragma once

#include "graphics/kernels/registry.h"
#include "graphics/kernels/sse2_unscaled_opaque/sse2_unscaled_opaque.h"

// Registers every family that is built in. Each family adds its line here;
// there is no self-registration (static libraries would drop it).
// Members for a wider instruction set take the place of their SSE2 twins
// where the processor runs them.
void RegisterAllFamilies(KernelRegistry& registry);
// The same with the members of `wide_members` (kNone: the SSE2 ones only).
void RegisterAllFamilies(KernelRegistry& registry, WideVectors wide_members);
