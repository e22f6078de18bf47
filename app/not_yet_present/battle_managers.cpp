/*
 * Provisional battle managers: both operations only record the service, and the sprite's `surface`
 * is left as it was.
 */
#include "app/not_yet_present/battle_managers.h"

#include "app/not_yet_present.h"

CBtlMissileManager::CBtlMissileManager() { NOT_YET_PRESENT("battle managers"); }

void InitFogOfWarSprite(FogOfWarSprite*) { NOT_YET_PRESENT("battle managers"); }
