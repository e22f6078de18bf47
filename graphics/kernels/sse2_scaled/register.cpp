/*
 * Adds the six member spans of the SSE2 scaled family, three operator groups at each of two
 * geometries, to the registry under one family owner.
 */
#include "graphics/kernels/sse2_scaled/sse2_scaled.h"

void RegisterSse2Scaled(KernelRegistry& registry) {
  registry.Register(KernelFamily::kSse2Scaled, Sse2BilinearNormalMembers());
  registry.Register(KernelFamily::kSse2Scaled, Sse2BilinearAddMembers());
  registry.Register(KernelFamily::kSse2Scaled, Sse2BilinearSubMembers());
  registry.Register(KernelFamily::kSse2Scaled, Sse2NearestNormalMembers());
  registry.Register(KernelFamily::kSse2Scaled, Sse2NearestAddMembers());
  registry.Register(KernelFamily::kSse2Scaled, Sse2NearestSubMembers());
}
