#include "graphics/kernels/core/frame_unscaled_avx512.h"
#include "graphics/kernels/sse2_unscaled_opaque/sse2_unscaled_opaque.h"

bool WideUnscaledOpaqueMembersRun() {
#if defined(ORVEX_AVX512_MEMBERS)
  return !WideUnscaledOpaqueNormalMembers().empty() && kernel_core::ProcessorHasAvx512();
#else
  return false;
#endif
}

void RegisterSse2UnscaledOpaque(KernelRegistry& registry, bool wide) {
  if (wide && !WideUnscaledOpaqueNormalMembers().empty()) {
    registry.Register(KernelFamily::kSse2UnscaledOpaque, WideUnscaledOpaqueNormalMembers());
    registry.Register(KernelFamily::kSse2UnscaledOpaque, WideUnscaledOpaqueAddMembers());
    registry.Register(KernelFamily::kSse2UnscaledOpaque, WideUnscaledOpaqueSubMembers());
    return;
  }
  registry.Register(KernelFamily::kSse2UnscaledOpaque, Sse2UnscaledOpaqueNormalMembers());
  registry.Register(KernelFamily::kSse2UnscaledOpaque, Sse2UnscaledOpaqueAddMembers());
  registry.Register(KernelFamily::kSse2UnscaledOpaque, Sse2UnscaledOpaqueSubMembers());
}

void RegisterSse2UnscaledOpaque(KernelRegistry& registry) {
  RegisterSse2UnscaledOpaque(registry, WideUnscaledOpaqueMembersRun());
}
