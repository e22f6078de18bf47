// The kernel table: 3072 entries built once from the kernel registry and the
// index rules, immutable afterwards. It does not depend on g_sse2Flag; the
// dispatcher ORs the flag into the index.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/registry.h"

struct KernelEntry {
  BlitKernel fn = nullptr;                    // null: the blit draws nothing
  KernelFamily family = KernelFamily::kNone;  // the family whose member runs
  uint16_t member = 0;                        // that member's canonical index
  bool fallback = false;                      // a portable member stands in for a missing SSE2 one
};

struct KernelTableData {
  std::array<KernelEntry, kKernelTableSize> entries{};
  std::array<int, kKernelFamilyCount> registered{};  // members each family registered
  int registration_errors = 0;                       // members the registry refused
};

using KernelLog = std::function<void(const char* text)>;

// For every index: nothing when the entry is not occupied; else the
// registered member of the entry's owner; else, for an SSE2 owner, the
// portable member of the same geometry at PortableFallbackOf(index); else
// nothing (a scaled family that has not landed draws nothing). Writes one
// line to `log` per family with missing members, and one per refused
// registration.
KernelTableData BuildKernelTable(const KernelRegistry& registry, const KernelLog& log);

// The program's table: every family of RegisterAllFamilies, built on first
// use; its lines go to the program log.
const KernelTableData& KernelTable();
