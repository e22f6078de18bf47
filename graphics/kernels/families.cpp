#include "graphics/kernels/families.h"

#include "graphics/kernels/portable_bilinear/portable_bilinear.h"
#include "graphics/kernels/portable_nearest/portable_nearest.h"
#include "graphics/kernels/portable_unscaled/portable_unscaled.h"

void RegisterAllFamilies(KernelRegistry& registry) {
  RegisterPortableUnscaled(registry);
  RegisterPortableBilinear(registry);
  RegisterPortableNearest(registry);
}
