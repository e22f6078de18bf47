// The kernel registry: each kernel family registers its members here, and
// the kernel table is built from it. A member is keyed by its canonical
// table index, so every index has at most one member and one owner.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/kernel_index.h"

class KernelRegistry {
 public:
  // Registers the members one by one. A member is refused, counted and
  // described in Errors() when its index is not canonical, when another
  // family owns it, when its routine is null or when it is already
  // registered. A family may register its members in several parts.
  // Returns the number accepted.
  int Register(KernelFamily family, std::span<const KernelMember> members);

  // The member registered for (family, canonical index), or null.
  BlitKernel Find(KernelFamily family, uint32_t index) const;

  int RegisteredCount(KernelFamily family) const { return counts_[static_cast<size_t>(family)]; }
  int TotalRegistered() const;
  int ErrorCount() const { return static_cast<int>(errors_.size()); }
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  std::array<BlitKernel, kKernelTableSize> members_{};
  std::array<int, kKernelFamilyCount> counts_{};
  std::vector<std::string> errors_;
};
