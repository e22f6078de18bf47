#include "battle/presentation/steps/direction_stage.h"

namespace battle {

DirectionStage::DirectionStage() {
  for (int k = 0; k < kDirectionKinds; ++k) table_[k] = &pending_[k];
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
