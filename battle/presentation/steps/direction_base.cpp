/*
 * Keeps the clock and the common start and end of a direction; Open has to come before Start,
 * which can prepare the HUD only once the scene is stored.
 */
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
  // A placeholder: the cut-ins call this Start first and then set their own opening phase.
  phase_ = -1;
  kind_ = r.kind;
  silent_ = silent;
  latch_ = 0;
  // A shown direction ends the unit drag and closes the unit focus window.
  if (silent == 0 && scene_ != nullptr) {
    scene_->EndUnitDrag();
    scene_->CloseUnitFocus();
    scene_->PumpFrame();
  }
}

void CBtlDirectionBase::RestoreHud() {
  if (scene_ == nullptr) return;
  scene_->ResetDragState();
  scene_->ShowHud(true);
}

void CBtlDirectionBase::End() {
  if (BattleWorld* world = CurrentWorld(); world != nullptr) world->directions().EndOnce();
}

}  // namespace battle
