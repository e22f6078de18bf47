// The one list of kernel families present in the program.
#pragma once

#include "graphics/kernels/registry.h"

// Registers every family that is built in. Each family adds its line here;
// there is no self-registration (static libraries would drop it).
// Members for a wider instruction set take the place of their SSE2 twins
// where the processor runs them.
void RegisterAllFamilies(KernelRegistry& registry);
// The same with those members (`wide_members`) or with the SSE2 ones only.
void RegisterAllFamilies(KernelRegistry& registry, bool wide_members);
