/*
 * Resolves each occupied kernel index to the function that draws it. KernelTable fills a temporary
 * registry, and BuildKernelTable turns that into table entries and per-family counts; the registry
 * is then dropped and the table is kept until the program exits. Gaps go to the log and do not
 * stop the build.
 */
#include "graphics/surface/kernel_table.h"

#include <cstdio>
#include <memory>
#include <string>

#include "foundation/err_log.h"
#include "graphics/kernels/families.h"

KernelTableData BuildKernelTable(const KernelRegistry& registry, const KernelLog& log) {
  KernelTableData table;
  std::array<int, kKernelFamilyCount> fallback_entries{};
  std::array<int, kKernelFamilyCount> empty_entries{};
  for (uint32_t i = 0; i < kKernelTableSize; ++i) {
    // An unoccupied index keeps the default entry, with a null fn and family kNone, and is not
    // counted as empty.
    if (!Occupied(i)) continue;
    const KernelFamily owner = OwnerOf(i);
    const uint32_t member = MemberOf(i);
    KernelEntry& e = table.entries[i];
    if (BlitKernel fn = registry.Find(owner, member)) {
      e = KernelEntry{fn, owner, static_cast<uint16_t>(member), false};
      continue;
    }
    // Only a member with the SSE2 bit gets a second lookup; if the portable one is missing too,
    // control falls through to the empty count.
    if ((member & kIndexSse2) != 0) {
      const uint32_t portable = PortableFallbackOf(i);
      const KernelFamily portable_owner = OwnerOf(portable);
      if (BlitKernel fn = registry.Find(portable_owner, portable)) {
        e = KernelEntry{fn, portable_owner, static_cast<uint16_t>(portable), true};
        ++fallback_entries[static_cast<size_t>(owner)];
        continue;
      }
    }
    ++empty_entries[static_cast<size_t>(owner)];
  }
  // Family 0 is left out, so its registered count stays 0.
  for (int f = 1; f < kKernelFamilyCount; ++f) {
    const auto family = static_cast<KernelFamily>(f);
    table.registered[static_cast<size_t>(f)] = registry.RegisteredCount(family);
    const int members = FamilyMemberCount(family);
    // Counts members, while the two later figures in the line count table entries.
    const int missing = members - registry.RegisteredCount(family);
    if (missing == 0 || !log) continue;
    std::string line = "blit kernels: " + std::string(KernelFamilyName(family)) + ": " + std::to_string(missing) +
                       " of " + std::to_string(members) + " members missing";
    if (fallback_entries[static_cast<size_t>(f)] != 0) {
      line += ", " + std::to_string(fallback_entries[static_cast<size_t>(f)]) + " entries use portable members";
    }
    if (empty_entries[static_cast<size_t>(f)] != 0) {
      line += ", " + std::to_string(empty_entries[static_cast<size_t>(f)]) + " entries draw nothing";
    }
    line += "\n";
    log(line.c_str());
  }
  table.registration_errors = registry.ErrorCount();
  if (log) {
    for (const std::string& error : registry.Errors()) log((error + "\n").c_str());
  }
  return table;
}

const KernelTableData& KernelTable() {
  // A function-local static, so concurrent first callers wait for a single build.
  static const std::unique_ptr<const KernelTableData> table = [] {
    KernelRegistry registry;
    RegisterAllFamilies(registry);
    return std::make_unique<const KernelTableData>(
        BuildKernelTable(registry, [](const char* text) { g_err_log.Write(text); }));
  }();
  return *table;
}
