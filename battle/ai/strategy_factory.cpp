#include "battle/ai/strategy_factory.h"

#include "battle/ai/driver.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle::ai {

// The ten strategies are not yet present; the driver logs each empty slot.
CBtlAlgoBase* CreateBattleStrategy(int32_t, hvgl::IMemoryAllocator*) { return nullptr; }

void DestroyBattleStrategy(CBtlAlgoBase* strategy, hvgl::IMemoryAllocator* allocator) {
  if (strategy == nullptr) return;
  strategy->~CBtlAlgoBase();
  if (allocator != nullptr) allocator->Free(strategy);
}

}  // namespace battle::ai
