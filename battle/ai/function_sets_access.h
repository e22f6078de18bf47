// The driver's hold on the symbol pool and the three function sets: built
// and loaded at set-up, kept for the battle, released at its end. Nothing
// evaluates the sets in play. Until the sets are present
// CreateFunctionSetsAccess answers null (logged by the driver).
#pragma once

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {
class StateWriter;
}

namespace battle::ai {

class FunctionSetsAccess {
 public:
  virtual ~FunctionSetsAccess() = default;
  virtual void WriteState(StateWriter& w) const = 0;
};

FunctionSetsAccess* CreateFunctionSetsAccess(hvgl::IMemoryAllocator* allocator);
void DestroyFunctionSetsAccess(FunctionSetsAccess* sets, hvgl::IMemoryAllocator* allocator);

}  // namespace battle::ai
