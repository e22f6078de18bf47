// The factory of the ten battle strategies: InitBattleAI fills the strategy
// slots, in index order, with what it answers.
#pragma once

#include <cstdint>

namespace hvgl {
class IMemoryAllocator;
}

namespace battle::ai {

class CBtlAlgoBase;

// The strategy object of `index` (0..9, the strategy-index order: sally,
// counter-attack, all-round defence, besieged, barrier, last stand,
// breakthrough, all-round offence, converged, waiting attacker), allocated
// from `allocator` and constructed; null for another index, without an
// allocator or when the allocation fails.
CBtlAlgoBase* CreateBattleStrategy(int32_t index, hvgl::IMemoryAllocator* allocator);

// Destroys a strategy made by a factory and returns its memory.
void DestroyBattleStrategy(CBtlAlgoBase* strategy, hvgl::IMemoryAllocator* allocator);

}  // namespace battle::ai
