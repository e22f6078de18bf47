#include "battle/ai/map_info_access.h"

namespace battle::ai {

// The map information is not yet present: the driver runs without it and
// logs "ai: no map information\n" once per battle.
MapInfoAccess* CreateMapInfoAccess(int32_t, hvgl::IMemoryAllocator*, KeyedListNodePool*) { return nullptr; }

void DestroyMapInfoAccess(MapInfoAccess* info, hvgl::IMemoryAllocator*) { delete info; }

}  // namespace battle::ai
