// The factory of the ten battle strategies: InitBattleAI fills the strategy
// slots, in index order, with what it answers.
#pragma once

#include <cstdint>

namespace hvgl {
class IMemoryAllocator;
}

namespace battle::ai {

class CBtlAlgoBase;

// The strategy object of `index` (0..9), allocated from `allocator` and
// constructed, or null. The strategies are not yet present: every index
// answers null and logs "ai: no strategy %d\n" through the driver.
CBtlAlgoBase* CreateBattleStrategy(int32_t index, hvgl::IMemoryAllocator* allocator);

// Destroys a strategy made by a factory and returns its memory.
void DestroyBattleStrategy(CBtlAlgoBase* strategy, hvgl::IMemoryAllocator* allocator);

}  // namespace battle::ai
