// The one list of kernel families present in the program.
#pragma once

#include "graphics/kernels/registry.h"

// Registers every family that is built in. Each family adds its line here;
// there is no self-registration (static libraries would drop it).
void RegisterAllFamilies(KernelRegistry& registry);
