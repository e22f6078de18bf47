/*
 * Registers the normal, add and subtract lists under one family key, which Register checks against
 * each member's index.
 */
#include "graphics/kernels/portable_nearest/portable_nearest.h"

void RegisterPortableNearest(KernelRegistry& registry) {
  registry.Register(KernelFamily::kPortableNearest, PortableNearestNormalMembers());
  registry.Register(KernelFamily::kPortableNearest, PortableNearestAddMembers());
  registry.Register(KernelFamily::kPortableNearest, PortableNearestSubMembers());
}
