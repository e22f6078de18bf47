#include "battle/presentation/steps/direction_base.h"

#include "battle/world.h"

namespace battle {

int CBtlDirectionBase::Open(DirectionScene* scene) {
  scene_ = scene;
  return scene != nullptr ? 1 : 0;
}

int CBtlDirectionBase::Update(uint32_t elapsed_ms) {
  clock_ += elapsed_ms;
  return 1;
}

void CBtlDirectionBase::Start(const BtlDirectionRequest& r, int silent) {
  clock_ = 0;
  phase_ = -1;
  kind_ = r.kind;
  silent_ = silent;
  latch_ = 0;
  // The unit drag and the unit focus window end here with the battle HUD.
  if (silent == 0 && scene_ != nullptr) scene_->PumpFrame();
}

void CBtlDirectionBase::End() {
  if (BattleWorld* world = CurrentWorld(); world != nullptr) world->directions().EndOnce();
}

}  // namespace battle
