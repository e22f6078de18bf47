#include "battle/ai/function_sets_access.h"

namespace battle::ai {

// The symbol pool and function sets are not yet present: the driver runs
// without them and logs "ai: no function sets\n" once per battle.
FunctionSetsAccess* CreateFunctionSetsAccess(hvgl::IMemoryAllocator*) { return nullptr; }

void DestroyFunctionSetsAccess(FunctionSetsAccess* sets, hvgl::IMemoryAllocator*) { delete sets; }

}  // namespace battle::ai
