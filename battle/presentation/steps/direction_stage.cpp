/*
 * Routes the calls for a battle's directions to the one object that plays the requested kind. Open
 * hands the scene to the whole table, Start looks a kind up there and passes it a filled request,
 * and Update drives that object until it returns 0. Finished also clears the screen effects if
 * something was shown. The scene is only pointed to between Open and Close.
 */
#include "battle/presentation/steps/direction_stage.h"

namespace battle {

DirectionStage::DirectionStage() {
  // Open and Close call through table_ without a null check, so each index below kDirectionKinds
  // needs its entry here.
  table_[kDirOpening] = &opening_;
  table_[kDirTactic] = &tactic_;
  table_[kDirRetreat] = &retreat_;
  table_[kDirRout] = &rout_;
  table_[kDirWin] = &win_;
  table_[kDirLose] = &lose_;
  table_[kDirDraw] = &draw_;
  table_[kDirEndReason] = &end_reason_;
  table_[kDirDeath] = &death_;
  table_[kDirCapture] = &capture_;
  table_[kDirEffect] = &effect_;
  table_[kDirArrow] = &arrow_;
  table_[kDirMessage] = &message_;
  table_[kDirAdvice] = &advice_;
  table_[kDirSecretPlan] = &plan_;
  table_[kDirGateBroken] = &gate_;
  table_[kDirCameraMove] = &camera_move_;
  table_[kDirCameraZoom] = &camera_zoom_;
  table_[kDirSound] = &sound_;
  table_[kDirImage] = &image_;
  table_[kDirResumption] = &resumption_;
  table_[kDirWait] = &wait_;
}

int DirectionStage::Open(DirectionScene* scene) {
  scene_ = scene;
  playing_ = nullptr;
  for (CBtlDirectionBase* d : table_) d->Open(scene);
  return 1;
}

void DirectionStage::Close() {
  for (int k = kDirectionKinds - 1; k >= 0; --k) table_[k]->Close();
  playing_ = nullptr;
  scene_ = nullptr;
}

CBtlDirectionBase* DirectionStage::direction(int32_t kind) const {
  return kind >= 0 && kind < kDirectionKinds ? table_[kind] : nullptr;
}

void DirectionStage::Start(int32_t kind, const int32_t* values, int silent) {
  // An unknown kind, or a stage that is not open, leaves nothing playing, and the next Update
  // returns 0 at once.
  playing_ = scene_ != nullptr ? direction(kind) : nullptr;
  if (playing_ == nullptr) return;
  BtlDirectionRequest r;
  r.kind = kind;
  if (values != nullptr)
    for (int i = 0; i < 8; ++i) r.values[i] = values[i];
  r.silent = silent;
  playing_->Start(r, silent);
}

void DirectionStage::Skip() {
  if (playing_ != nullptr) playing_->Skip();
}

int DirectionStage::Update(int32_t elapsed_ms) {
  if (playing_ == nullptr) return 0;
  const int running = playing_->Update(static_cast<uint32_t>(elapsed_ms));
  if (running == 0) playing_ = nullptr;
  return running;
}

void DirectionStage::Finished(int shown) {
  playing_ = nullptr;
  // Any dimming a direction left is cleared.
  if (shown != 0 && scene_ != nullptr) scene_->StopScreenEffects();
}

}  // namespace battle
