// The driver's hold on the symbol pool and the three function sets: built
// and loaded at set-up, kept for the battle, released at its end. Nothing
// evaluates the sets in play.
#pragma once

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {
class StateWriter;
}

namespace battle::ai {

class CBtlAlgoFunctionSetManager;
struct SymbolPool;

class FunctionSetsAccess {
 public:
  virtual ~FunctionSetsAccess() = default;
  virtual CBtlAlgoFunctionSetManager* manager() = 0;
  virtual SymbolPool* pool() = 0;
  virtual void WriteState(StateWriter& w) const = 0;
};

// The symbol pool's header and block, then the manager with the three
// sets loaded from resources 35..37; null when the header, the block or
// the manager cannot be allocated (what was allocated is returned).
FunctionSetsAccess* CreateFunctionSetsAccess(hvgl::IMemoryAllocator* allocator);
void DestroyFunctionSetsAccess(FunctionSetsAccess* sets, hvgl::IMemoryAllocator* allocator);

}  // namespace battle::ai
