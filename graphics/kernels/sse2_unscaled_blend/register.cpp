/*
 * Registers the normal, add and subtract groups of the unscaled blend family: 56 + 56 + 28 members
 * with SSE2, none without.
 */
#include "graphics/kernels/sse2_unscaled_blend/sse2_unscaled_blend.h"

void RegisterSse2UnscaledBlend(KernelRegistry& registry) {
  registry.Register(KernelFamily::kSse2UnscaledBlend, Sse2UnscaledBlendNormalMembers());
  registry.Register(KernelFamily::kSse2UnscaledBlend, Sse2UnscaledBlendAddMembers());
  registry.Register(KernelFamily::kSse2UnscaledBlend, Sse2UnscaledBlendSubMembers());
}
