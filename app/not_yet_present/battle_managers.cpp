#include "app/not_yet_present/battle_managers.h"

#include "app/not_yet_present.h"

CBtlSceneManager::CBtlSceneManager() { NOT_YET_PRESENT("battle managers"); }

CBtlMap::CBtlMap() { NOT_YET_PRESENT("battle managers"); }

void CBtlMap::SetViewSize(int, int) { NOT_YET_PRESENT("battle managers"); }

CBtlObjManager::CBtlObjManager() { NOT_YET_PRESENT("battle managers"); }

CBtlMissileManager::CBtlMissileManager() { NOT_YET_PRESENT("battle managers"); }

CBtlTerrainGrid::CBtlTerrainGrid() { NOT_YET_PRESENT("battle managers"); }

CUnitManager::CUnitManager() { NOT_YET_PRESENT("battle managers"); }

CBtlCamera::CBtlCamera() { NOT_YET_PRESENT("battle managers"); }

void InitPoolHeader(KeyedListPoolHeader*) { NOT_YET_PRESENT("battle managers"); }

void InitFogOfWarSprite(FogOfWarSprite*) { NOT_YET_PRESENT("battle managers"); }

void BtlDirectionManager::Init(BtlDirectionManager*) { NOT_YET_PRESENT("battle managers"); }
