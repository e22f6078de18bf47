/*
 * Plays the notice of why a battle ended and the title screens of a defeat or a draw. Both classes
 * are phase machines: Start sets phase 1, and each Play call works on the current phase, returning
 * 1 while the direction goes on and 0 once End has run. The end reason is paced by its sound,
 * while the defeat and the draw follow fixed times on one running clock.
 */
#include "battle/presentation/steps/end_steps.h"

#include <algorithm>

#include "battle/world.h"

namespace battle {

namespace {

bool SkipFlag() {
  const BattleWorld* world = CurrentWorld();
  return world != nullptr && world->state().m_skip != 0;
}

}  // namespace

void CBtlDirectionEndReason::RestoreHud() {
  if (scene_ != nullptr) scene_->ResetDragState();
}

void CBtlDirectionEndReason::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  picture_ = -1;
  phase_ = 1;
  reason_ = r.values[0];
  sound_ = {};
}

int CBtlDirectionEndReason::Play() {
  switch (phase_) {
    case 1:
      scene_->StopBgm();
      // Reasons 0..6 have a picture; another reason waits without one.
      picture_ = reason_ >= 0 && reason_ <= 6 ? Make(PictureKind::kPart, 136, 1911 + reason_, 0x30000) : -1;
      // Without a picture phase 2 is left out, and with it the sound, so phase 9 has only the
      // clock to wait for.
      phase_ = picture_ >= 0 ? 2 : 9;
      return 1;
    case 2:
      scene_->PlacePicture(picture_, Centred(picture_));
      scene_->SetPictureVisible(picture_, true);
      if (!SkipFlag()) sound_ = scene_->PlaySe(121);
      phase_ = 9;
      return 1;
    case 9:
      // A valid sound ends the notice when it stops, or at 5000 ms if it is still playing. Without
      // one the wait lasts the full 5000 ms.
      if (clock_ < kLongestMs && (!sound_.valid() || scene_->SoundPlaying(sound_))) return 1;
      Release(&picture_);
      phase_ = 20;
      [[fallthrough]];
    default:
      End();
      RestoreHud();
      return 0;
  }
}

void CBtlDirectionClosing::RestoreHud() {
  if (scene_ != nullptr) scene_->ResetDragState();
}

void CBtlDirectionClosing::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  // Any value but 1 lets Play build the pictures. Play stores 1 only when both exist, so a failed
  // attempt is repeated and a successful one is not.
  entered_ = -2;
  phase_ = 1;
}

void CBtlDirectionClosing::Finish() { FinishPictures({&background_, &title_}, false); }

int CBtlDirectionClosing::Play() {
  if (phase_ == 1 && entered_ != 1) {
    const bool lose = kind_ == kDirLose;
    background_ = Make(PictureKind::kPacked, -1, lose ? 442 : 443, 0x30000);
    title_ = Make(PictureKind::kPart, lose ? 127 : 133, lose ? 1897 : 2285, 0x30001);
    if (background_ < 0 || title_ < 0) {
      // Tried again at the next update.
      Release(&background_);
      Release(&title_);
      return 1;
    }
    entered_ = 1;
    scene_->PlacePicture(background_, Centred(background_));
    scene_->PlacePicture(title_, Centred(title_));
    opened_here_ = 1;
    // The times below count from the moment both pictures exist, so updates spent on failed
    // attempts do not shorten the sequence.
    clock_ = 0;
  }
  // Both wait 120 ms before the background fades in.
  if (phase_ == 1) return opened_here_ != 0 ? Hold(120, 2) : 1;
  return kind_ == kDirLose ? UpdateLose() : UpdateDraw();
}

int CBtlDirectionClosing::UpdateLose() {
  const bool entry = Enter();
  switch (phase_) {
    case 2:
      if (entry) {
        // The title is put 80 pixels above its centre before it appears, which is where the slide
        // of phase 14 begins.
        const IntPoint c = Centred(title_);
        scene_->PlacePicture(title_, {c.x, c.y - 80});
      }
      // This fade covers 120 to 370 ms, and phase 14 takes over at 370. The music fade and the
      // sound wait for its end.
      if (FadeIn(entry, background_, false, 120, 250, 14)) {
        scene_->FadeOutBgm(300);
        scene_->PlayBattleSe(104);
      }
      return 1;
    case 14: {
      const IntPoint c = Centred(title_);
      const bool done = FadeIn(entry, title_, false, 370, 800, 9);
      // The title slides down to the centre while it fades in. At 370 ms the offset is 800 * 80 /
      // 800 = 80, at 770 ms it is 40 and at 1170 ms 0. The done case forces 0 because a late
      // update at 1250 ms would give -8 and put the title below the centre.
      scene_->PlacePicture(title_, {c.x, c.y - (done ? 0 : (1170 - t()) * 80 / 800)});
      return 1;
    }
    case 9:
      return Hold(8170, 15);
    case 15:
      return FadeOutPair(background_, title_, 8770, 600, 20);
    default:
      if (opened_here_ != 0) {
        Finish();
        scene_->PumpFrame();
      }
      // The battle is marked finished whatever the skip flag: a skipped
      // defeat that left the bit unset would keep the battle loop running.
      End();
      if (!SkipFlag()) RestoreHud();
      return 0;
  }
}

int CBtlDirectionClosing::UpdateDraw() {
  const bool entry = Enter();
  switch (phase_) {
    case 2:
      FadeIn(entry, background_, false, 120, 250, 14);
      return 1;
    case 14:
      FadeIn(entry, title_, false, 370, 1000, 9);
      return 1;
    case 9:
      return Hold(5370, 15);
    case 15:
      return FadeOutPair(background_, title_, 6370, 1000, 19);
    case 19:
      // The pair has faded out by 6370 ms. The pictures are released 120 ms later, from 6490 ms
      // on, and the next call ends the direction.
      if (t() > 6489) {
        Finish();
        phase_ = 20;
      }
      return 1;
    default:
      End();
      RestoreHud();
      return 0;
  }
}

}  // namespace battle
