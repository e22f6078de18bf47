/*
 * Runs the small timed directions on the scene interface and the shared clock_. Start reads the
 * request's values, then Update is called with the elapsed time and returns 1 while the direction
 * goes on and 0 once it has ended itself. Those that lock the camera must unlock it on their way
 * out, or it would refuse later moves.
 */
#include "battle/presentation/steps/small_steps.h"

#include <algorithm>

#include "battle/presentation/camera/battle_camera.h"

namespace battle {

void GlideCamera(CBtlCamera& camera, MeshPoint target, uint32_t duration_ms) {
  CameraMove m;
  m.kind = 0;
  m.start_x = camera.centre().x;
  m.start_y = camera.centre().y;
  m.delta_x = target.x - m.start_x;
  m.delta_y = target.y - m.start_y;
  m.elapsed = 0;
  m.duration = duration_ms;
  m.instant = 0;
  m.ease = 1;
  camera.StartMove(m);
  // Locked only after StartMove; the other way round the camera would refuse this very move.
  camera.SetLocked(true);
}

int CBtlDirectionCameraMove::Open(DirectionScene* scene) {
  target_ = {};
  duration_ = 0;
  return CBtlDirectionBase::Open(scene);
}

void CBtlDirectionCameraMove::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  // The request keeps the field point (map units): a view position in the
  // queue would make the battle's digest depend on the screen and the zoom.
  target_ = scene_->FieldToView(FieldPos{r.values[0] * 1024, r.values[1] * 1024});
  duration_ = static_cast<uint32_t>(r.values[2]);
  // Unshown, it only ends: the camera is neither moved nor locked.
  if (silent != 0) return;
  // A locked camera refuses: the direction then waits its full duration.
  GlideCamera(scene_->Camera(), target_, duration_);
}

int CBtlDirectionCameraMove::Update(uint32_t elapsed_ms) {
  CBtlDirectionBase::Update(elapsed_ms);
  const MeshPoint at = scene_->Camera().centre();
  // Ends at whichever comes first, the target or the full duration, so a glide to where the camera
  // already stands ends at its first update.
  if (clock_ < duration_ && (at.x != target_.x || at.y != target_.y)) return 1;
  End();
  RestoreHud();
  return 0;
}

void CBtlDirectionCameraMove::End() {
  if (scene_ != nullptr) scene_->Camera().SetLocked(false);
  CBtlDirectionBase::End();
}

void CBtlDirectionCameraZoom::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  // Toggled only when the zoom differs, so asking for the current zoom does not switch away from
  // it.
  if (r.kind == kDirCameraZoom && scene_->Zoom() != r.values[0]) scene_->ToggleZoom();
}

int CBtlDirectionCameraZoom::Update(uint32_t elapsed_ms) {
  CBtlDirectionBase::Update(elapsed_ms);
  End();
  return 0;
}

void CBtlDirection2DSE::Start(const BtlDirectionRequest& r, int silent) {
  // Calls the base class's Start and not the zoom's, as values[0] is a sound id here.
  CBtlDirectionBase::Start(r, silent);
  scene_->PlayBattleSe(r.values[0]);
}

int CBtlDirectionWait::Open(DirectionScene* scene) {
  duration_ = 0;
  return CBtlDirectionBase::Open(scene);
}

void CBtlDirectionWait::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  duration_ = static_cast<uint32_t>(r.values[0]);
}

int CBtlDirectionWait::Update(uint32_t elapsed_ms) {
  CBtlDirectionBase::Update(elapsed_ms);
  if (clock_ < duration_) {
    // Locked anew on each update, so the wait holds even if something else unlocked the camera
    // meanwhile.
    scene_->Camera().SetLocked(true);
    return 1;
  }
  scene_->Camera().SetLocked(false);
  End();
  return 0;
}

void CBtlDirectionImage::SetTimes(int32_t part, int32_t sound, int32_t in, int32_t hold, int32_t out) {
  picture_ = -1;
  shown_ = false;
  sound_ = {};
  part_ = part;
  sound_id_ = sound;
  in_ = static_cast<uint32_t>(in);
  hold_ = static_cast<uint32_t>(hold);
  out_ = static_cast<uint32_t>(out);
}

void CBtlDirectionImage::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  SetTimes(r.values[0], r.values[1], r.values[2], r.values[3], r.values[4]);
}

int CBtlDirectionImage::Update(uint32_t elapsed_ms) {
  CBtlDirectionBase::Update(elapsed_ms);
  if (!shown_) {
    shown_ = true;
    picture_ = scene_->ShowCentredPart(kGroup, part_, kZ);
    if (picture_ < 0) {
      End();
      return 0;
    }
    scene_->Camera().SetLocked(true);
    // The clock restarts once the picture exists, so time spent before that does not shorten the
    // fade.
    clock_ = 0;
  }
  if (clock_ < in_) {
    // With in_ = 250, a clock of 125 gives 127. A zero in_ skips this branch and so the division.
    scene_->SetPictureOpacity(picture_, static_cast<int32_t>(std::min<int64_t>(255, int64_t{clock_} * 255 / in_)));
    return 1;
  }
  if (clock_ < in_ + hold_) {
    if (!sound_.valid() && sound_id_ != -1) sound_ = scene_->PlaySe(sound_id_);
    return 1;
  }
  if (clock_ < in_ + hold_ + out_) {
    // With 250/1500/250, a clock of 1875 gives 255 - 127 = 128.
    const int64_t v = 255 - int64_t{clock_ - in_ - hold_} * 255 / out_;
    scene_->SetPictureOpacity(picture_, static_cast<int32_t>(std::max<int64_t>(0, v)));
    return 1;
  }
  scene_->ReleasePicture(picture_);
  // Forgotten so that Close does not release it again, when the handle may already name another
  // picture.
  picture_ = -1;
  scene_->Camera().SetLocked(false);
  End();
  return 0;
}

void CBtlDirectionImage::Close() {
  if (picture_ >= 0 && scene_ != nullptr) scene_->ReleasePicture(picture_);
  picture_ = -1;
}

void CBtlDirectionResumption::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  SetTimes(2132, 22, 250, 1500, 250);
}

}  // namespace battle
