#include "graphics/kernels/families.h"

#include "graphics/kernels/portable_unscaled/portable_unscaled.h"
#include "graphics/kernels/sse2_unscaled_opaque/sse2_unscaled_opaque.h"

void RegisterAllFamilies(KernelRegistry& registry) {
  RegisterPortableUnscaled(registry);
  RegisterSse2UnscaledOpaque(registry);
}
