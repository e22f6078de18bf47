#include "foundation/ring_strings.h"

#include <atomic>

constinit CRingStringBuffer g_ring_strings;

char* CRingStringBuffer::Next() {
  // 2^32 is a multiple of the slot count, so the counter may wrap freely.
  uint32_t index = next_.fetch_add(1, std::memory_order_acq_rel) % kSlotCount;
  char* slot = slots_[index];
  // An atomic store: a thread that takes this slot again 128 calls later
  // must not race with this clear.
  std::atomic_ref<char>(slot[0]).store(0, std::memory_order_relaxed);
  return slot;
}

char* CRingStringBuffer::Format(const char* format, FormatArgs args) {
  char* slot = Next();
  FormatTextN(kSlotSize, slot, format, args);
  return slot;
}

char* FormatIntTemp(int value) { return g_ring_strings.Format("%d", value); }
