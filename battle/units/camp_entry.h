// Who hears of a unit entering its camp: the shown battle's headquarters
// strength bar makes room for the strength the unit's troops brought.
//
// Simulation thread (the window's in a shown battle).
#pragma once

#include <cstdint>

namespace battle {

class BattleWorld;

// `world` is the battle the unit plays in, `strength` its side's
// headquarters strength once the troops joined.
using CampEntryListener = void (*)(void* context, const BattleWorld* world, int side, int32_t strength);

// One listener at a time (null: none); the one set before comes back from
// the call so that its owner can give it back.
struct CampEntryHook {
  CampEntryListener listener = nullptr;
  void* context = nullptr;
};
CampEntryHook SetCampEntryHook(CampEntryHook hook);
CampEntryHook CurrentCampEntryHook();

}  // namespace battle
