/*
 * Builds and tears down the AI's strategy objects in memory from a caller's allocator. An index
 * picks a row of a table of construction functions, each instantiated for one concrete class, and
 * callers hold the result as a base pointer. Creation and destruction must be given the same
 * allocator.
 */
#include "battle/ai/strategy_factory.h"

#include <new>

#include "battle/ai/driver.h"
#include "battle/ai/strategies/defence.h"
#include "battle/ai/strategies/offence.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle::ai {

namespace {

template <class Strategy>
CBtlAlgoBase* Make(hvgl::IMemoryAllocator* allocator) {
  static const hvgl::AllocTag kTag{hvgl::kAllocCategoryGame, 0, 0};
  void* p = allocator->Alloc(static_cast<int>(sizeof(Strategy)), &kTag);
  // A failed allocation must be caught here, because placement new would construct on the null
  // pointer.
  return p != nullptr ? new (p) Strategy(allocator) : nullptr;
}

using Maker = CBtlAlgoBase* (*)(hvgl::IMemoryAllocator*);

// In strategy-index order.
constexpr Maker kMakers[kStrategyCount] = {
    Make<CBtlAlgoDefenceAssult>,       Make<CBtlAlgoDefenceCounter>,  Make<CBtlAlgoDefenceAllRound>,
    Make<CBtlAlgoDefenceBesieged>,     Make<CBtlAlgoDefenceBarrier>,  Make<CBtlAlgoDefenceSuicide>,
    Make<CBtlAlgoOffenceBreakthrough>, Make<CBtlAlgoOffenceAllRound>, Make<CBtlAlgoOffenceConverged>,
    Make<CBtlAlgoOffenceWait>,
};

}  // namespace

CBtlAlgoBase* CreateBattleStrategy(int32_t index, hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr || index < 0 || index >= kStrategyCount) return nullptr;
  return kMakers[index](allocator);
}

void DestroyBattleStrategy(CBtlAlgoBase* strategy, hvgl::IMemoryAllocator* allocator) {
  if (strategy == nullptr) return;
  // The object came from placement new, so its destructor is called by hand before the memory goes
  // back.
  strategy->~CBtlAlgoBase();
  if (allocator != nullptr) allocator->Free(strategy);
}

}  // namespace battle::ai
