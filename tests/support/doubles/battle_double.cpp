/*
 * Reduces constructing the missile manager and initialising the fog sprite to recorded names; the
 * sprite isn't touched.
 */
#include "app/not_yet_present/battle_managers.h"

#include "tests/support/doubles/doubles.h"

using orvex::test::RecordDoubleCall;

CBtlMissileManager::CBtlMissileManager() { RecordDoubleCall("CBtlMissileManager"); }
void InitFogOfWarSprite(FogOfWarSprite*) { RecordDoubleCall("InitFogOfWarSprite"); }
