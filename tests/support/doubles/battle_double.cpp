#include "app/not_yet_present/battle_managers.h"

#include <string>

#include "tests/support/doubles/doubles.h"

using orvex::test::RecordDoubleCall;

CBtlMissileManager::CBtlMissileManager() { RecordDoubleCall("CBtlMissileManager"); }
CBtlCamera::CBtlCamera() { RecordDoubleCall("CBtlCamera"); }
void InitFogOfWarSprite(FogOfWarSprite*) { RecordDoubleCall("InitFogOfWarSprite"); }

void SetBattleMapViewSize(int width, int height) {
  RecordDoubleCall("SetBattleMapViewSize " + std::to_string(width) + " " + std::to_string(height));
}
