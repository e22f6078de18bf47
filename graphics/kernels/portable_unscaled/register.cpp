/*
 * Passes the three operator groups to Register, which drops and reports bad members singly,
 * leaving the rest registered.
 */
#include "graphics/kernels/portable_unscaled/portable_unscaled.h"

void RegisterPortableUnscaled(KernelRegistry& registry) {
  registry.Register(KernelFamily::kPortableUnscaled, PortableUnscaledNormalMembers());
  registry.Register(KernelFamily::kPortableUnscaled, PortableUnscaledAddMembers());
  registry.Register(KernelFamily::kPortableUnscaled, PortableUnscaledSubMembers());
}
