#include "app/not_yet_present/battle_managers.h"

#include <string>

#include "tests/support/doubles/doubles.h"

using orvex::test::RecordDoubleCall;

CBtlSceneManager::CBtlSceneManager() { RecordDoubleCall("CBtlSceneManager"); }
CBtlMap::CBtlMap() { RecordDoubleCall("CBtlMap"); }

void CBtlMap::SetViewSize(int width, int height) {
  RecordDoubleCall("CBtlMap::SetViewSize " + std::to_string(width) + " " + std::to_string(height));
}

CBtlObjManager::CBtlObjManager() { RecordDoubleCall("CBtlObjManager"); }
CBtlMissileManager::CBtlMissileManager() { RecordDoubleCall("CBtlMissileManager"); }
CBtlTerrainGrid::CBtlTerrainGrid() { RecordDoubleCall("CBtlTerrainGrid"); }
CUnitManager::CUnitManager() { RecordDoubleCall("CUnitManager"); }
CBtlCamera::CBtlCamera() { RecordDoubleCall("CBtlCamera"); }
void InitPoolHeader(KeyedListPoolHeader*) { RecordDoubleCall("InitPoolHeader"); }
void InitFogOfWarSprite(FogOfWarSprite*) { RecordDoubleCall("InitFogOfWarSprite"); }
void BtlDirectionManager::Init(BtlDirectionManager*) { RecordDoubleCall("BtlDirectionManager::Init"); }
