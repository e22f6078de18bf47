/*
 * Fills a registry with the members of six kernel families in one fixed order. The one-argument
 * form takes its choice of wide members from WideUnscaledOpaqueMembersRun() and forwards to the
 * other; of the six, the opaque SSE2 family alone receives that choice.
 */
#include "graphics/kernels/families.h"

#include "graphics/kernels/portable_bilinear/portable_bilinear.h"
#include "graphics/kernels/portable_nearest/portable_nearest.h"
#include "graphics/kernels/portable_unscaled/portable_unscaled.h"
#include "graphics/kernels/sse2_scaled/sse2_scaled.h"
#include "graphics/kernels/sse2_unscaled_blend/sse2_unscaled_blend.h"
#include "graphics/kernels/sse2_unscaled_opaque/sse2_unscaled_opaque.h"

void RegisterAllFamilies(KernelRegistry& registry, WideVectors wide_members) {
  RegisterPortableUnscaled(registry);
  RegisterPortableBilinear(registry);
  RegisterPortableNearest(registry);
  RegisterSse2UnscaledOpaque(registry, wide_members);
  RegisterSse2UnscaledBlend(registry);
  RegisterSse2Scaled(registry);
}

void RegisterAllFamilies(KernelRegistry& registry) { RegisterAllFamilies(registry, WideUnscaledOpaqueMembersRun()); }
