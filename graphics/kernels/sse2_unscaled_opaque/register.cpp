#include "graphics/kernels/sse2_unscaled_opaque/sse2_unscaled_opaque.h"

void RegisterSse2UnscaledOpaque(KernelRegistry& registry) {
  registry.Register(KernelFamily::kSse2UnscaledOpaque, Sse2UnscaledOpaqueNormalMembers());
  registry.Register(KernelFamily::kSse2UnscaledOpaque, Sse2UnscaledOpaqueAddMembers());
  registry.Register(KernelFamily::kSse2UnscaledOpaque, Sse2UnscaledOpaqueSubMembers());
}
