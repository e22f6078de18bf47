/*
 * Chooses which form of the unscaled opaque members enters the table. The one-argument
 * registration asks for the widest form that is both built and runnable; the two-argument one
 * registers three operator groups of that form, or the SSE2 groups when it is empty.
 */
#include "graphics/kernels/core/frame_unscaled_avx2.h"
#include "graphics/kernels/core/frame_unscaled_avx512.h"
#include "graphics/kernels/sse2_unscaled_opaque/sse2_unscaled_opaque.h"

bool ProcessorRuns(WideVectors wide) {
  switch (wide) {
    case WideVectors::kNone:
      return true;
    case WideVectors::kAvx2:
#if defined(ORVEX_AVX2_MEMBERS)
      return kernel_core::ProcessorHasAvx2();
#else
      return false;
#endif
    case WideVectors::kAvx512:
#if defined(ORVEX_AVX512_MEMBERS)
      return kernel_core::ProcessorHasAvx512();
#else
      return false;
#endif
  }
  return false;
}

WideVectors WideUnscaledOpaqueMembersRun() {
  // The order decides: a processor that runs both forms gets AVX-512.
  for (const WideVectors wide : {WideVectors::kAvx512, WideVectors::kAvx2}) {
    if (!WideUnscaledOpaqueNormalMembers(wide).empty() && ProcessorRuns(wide)) return wide;
  }
  return WideVectors::kNone;
}

void RegisterSse2UnscaledOpaque(KernelRegistry& registry, WideVectors wide) {
  // The normal group stands for all three, since the same build switches empty them together. The
  // return matters: the SSE2 groups hold the same indices, which the registry would refuse as
  // already registered.
  if (!WideUnscaledOpaqueNormalMembers(wide).empty()) {
    registry.Register(KernelFamily::kSse2UnscaledOpaque, WideUnscaledOpaqueNormalMembers(wide));
    registry.Register(KernelFamily::kSse2UnscaledOpaque, WideUnscaledOpaqueAddMembers(wide));
    registry.Register(KernelFamily::kSse2UnscaledOpaque, WideUnscaledOpaqueSubMembers(wide));
    return;
  }
  registry.Register(KernelFamily::kSse2UnscaledOpaque, Sse2UnscaledOpaqueNormalMembers());
  registry.Register(KernelFamily::kSse2UnscaledOpaque, Sse2UnscaledOpaqueAddMembers());
  registry.Register(KernelFamily::kSse2UnscaledOpaque, Sse2UnscaledOpaqueSubMembers());
}

void RegisterSse2UnscaledOpaque(KernelRegistry& registry) {
  RegisterSse2UnscaledOpaque(registry, WideUnscaledOpaqueMembersRun());
}
