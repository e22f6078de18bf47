/*
 * Stores kernels by table index and answers lookups, while compile-time counts stop the build if
 * the index rules change a family's size. Register must run before Find can return a routine, and
 * its refusals are kept as error texts.
 */
#include "graphics/kernels/registry.h"

#include <cstdio>

// The table's shape, as the index rules give it.
static_assert(OccupiedEntryCount() == 1920);
// The six entry counts add up to the 1920 above, the member counts to 1190.
static_assert(FamilyEntryCount(KernelFamily::kPortableUnscaled) == 512);
static_assert(FamilyMemberCount(KernelFamily::kPortableUnscaled) == 252);
static_assert(FamilyEntryCount(KernelFamily::kSse2UnscaledOpaque) == 96);
static_assert(FamilyMemberCount(KernelFamily::kSse2UnscaledOpaque) == 42);
static_assert(FamilyEntryCount(KernelFamily::kSse2UnscaledBlend) == 160);
static_assert(FamilyMemberCount(KernelFamily::kSse2UnscaledBlend) == 140);
static_assert(FamilyEntryCount(KernelFamily::kPortableBilinear) == 320);
static_assert(FamilyMemberCount(KernelFamily::kPortableBilinear) == 196);
static_assert(FamilyEntryCount(KernelFamily::kPortableNearest) == 320);
static_assert(FamilyMemberCount(KernelFamily::kPortableNearest) == 196);
static_assert(FamilyEntryCount(KernelFamily::kSse2Scaled) == 512);
static_assert(FamilyMemberCount(KernelFamily::kSse2Scaled) == 364);

// A refused member does not stop the rest, and an earlier registration is kept. The canonical
// check comes before the array lookup, so a bad index never reaches members_. Callers can compare
// the result with members.size().
int KernelRegistry::Register(KernelFamily family, std::span<const KernelMember> members) {
  int accepted = 0;
  for (const KernelMember& m : members) {
    const char* why = nullptr;
    if (m.fn == nullptr) {
      why = "null routine";
    } else if (!IsCanonical(m.index)) {
      why = "not a canonical table index";
    } else if (OwnerOf(m.index) != family) {
      why = "owned by another family";
    } else if (members_[m.index] != nullptr) {
      why = "already registered";
    }
    if (why != nullptr) {
      char text[160];
      std::snprintf(text, sizeof text, "blit kernels: %s: member 0x%03X refused: %s", KernelFamilyName(family),
                    static_cast<unsigned>(m.index), why);
      errors_.emplace_back(text);
      continue;
    }
    members_[m.index] = m.fn;
    ++counts_[static_cast<size_t>(family)];
    ++accepted;
  }
  return accepted;
}

// Also returns null for an owned index that nobody registered.
BlitKernel KernelRegistry::Find(KernelFamily family, uint32_t index) const {
  if (!IsCanonical(index) || OwnerOf(index) != family) return nullptr;
  return members_[index];
}

// Refused members are not counted.
int KernelRegistry::TotalRegistered() const {
  int n = 0;
  for (int c : counts_) n += c;
  return n;
}
