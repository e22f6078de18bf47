#include "graphics/kernels/families.h"

#include "graphics/kernels/portable_unscaled/portable_unscaled.h"

void RegisterAllFamilies(KernelRegistry& registry) { RegisterPortableUnscaled(registry); }
