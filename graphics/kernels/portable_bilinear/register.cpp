/*
 * Hands three member lists to the registry under one family; repeating the call gets every member
 * refused as registered.
 */
#include "graphics/kernels/portable_bilinear/portable_bilinear.h"

void RegisterPortableBilinear(KernelRegistry& registry) {
  registry.Register(KernelFamily::kPortableBilinear, PortableBilinearNormalMembers());
  registry.Register(KernelFamily::kPortableBilinear, PortableBilinearAddMembers());
  registry.Register(KernelFamily::kPortableBilinear, PortableBilinearSubMembers());
}
