/*
 * Shows messages, advice, effect animations and pointer arrows over the battle. Start copies the
 * request's values into fields, and Update does the work and calls End before it returns 0. The
 * two messages finish within a single Update. The effect and the arrows start in the first Update,
 * lock the camera and are polled from then on, until their time is up or, if asked to wait, their
 * animations have ended.
 */
#include "battle/presentation/steps/message_steps.h"

#include <cstring>

#include "battle/advice/tutorial_advice.h"
#include "battle/presentation/camera/battle_camera.h"
#include "battle/presentation/steps/advice_name.h"
#include "battle/setup.h"
#include "battle/world.h"

namespace battle {

int CBtlDirectionMsg::Open(DirectionScene* scene) {
  message_ = 0;
  return CBtlDirectionBase::Open(scene);
}

void CBtlDirectionMsg::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  message_ = r.values[0];
}

int CBtlDirectionMsg::Update(uint32_t elapsed_ms) {
  CBtlDirectionBase::Update(elapsed_ms);
  scene_->ShowMessage(message_);
  End();
  return 0;
}

void CBtlDirectionMsgAdvice::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionMsg::Start(r, silent);
  name_mode_ = r.values[1];
  face_ = r.values[2];
}

int CBtlDirectionMsgAdvice::Update(uint32_t elapsed_ms) {
  CBtlDirectionBase::Update(elapsed_ms);
  // The dimming has to enclose ShowAdvice, which returns only after the player has read the
  // advice. Both branches therefore meet again at EndScreenDim.
  scene_->BeginScreenDim();
  if (name_mode_ != 0) {
    const BattleWorld* world = CurrentWorld();
    const int32_t slot = world != nullptr ? world->state().m_commander_code : -1;
    const std::string player = world != nullptr && world->setup != nullptr && slot >= 0 && slot < kCommanderCodes
                                   ? GetSetupPlayerName(*world->setup, slot)
                                   : std::string();
    const std::string name = FormatAdviceName(player);
    scene_->ShowAdvice(message_, &name, face_);
  } else {
    scene_->ShowAdvice(message_, nullptr, face_);
  }
  scene_->EndScreenDim();
  End();
  return 0;
}

int CBtlDirectionEffect::Open(DirectionScene* scene) {
  animation_ = kDefaultAnimation;
  x_ = y_ = screen_position_ = loop_ = wait_for_end_ = 0;
  duration_ = 0;
  handle_ = -1;
  return CBtlDirectionBase::Open(scene);
}

void CBtlDirectionEffect::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  animation_ = r.values[0];
  x_ = r.values[1];
  y_ = r.values[2];
  screen_position_ = r.values[3];
  wait_for_end_ = r.values[5];
  // A looping animation never stops: waiting for its end drops the loop.
  loop_ = wait_for_end_ != 0 ? 0 : r.values[4];
  duration_ = static_cast<uint32_t>(r.values[6]);
  handle_ = -1;
}

int CBtlDirectionEffect::Update(uint32_t elapsed_ms) {
  CBtlDirectionBase::Update(elapsed_ms);
  // latch_ makes the first update start the effect and lock the camera once. Later updates only
  // test whether it is still running.
  if (latch_ == 0) {
    latch_ = 1;
    int32_t depth = 0;
    IntPoint at{x_, y_};
    // A field position is scaled by 1024, so x 12 becomes 12288, and the projection also supplies
    // the depth. A screen position is used as it stands, with depth 0.
    if (screen_position_ == 0) {
      const MeshPoint p = scene_->FieldToScreenWithHeight(FieldPos{x_ * 1024, y_ * 1024}, &depth);
      at = {p.x, p.y};
    }
    handle_ = scene_->PlayEffect(animation_, at, depth, loop_, 0);
    scene_->Camera().SetLocked(true);
  }
  // When waiting for the end, an effect that could not be started has a negative handle and
  // finishes at once instead of holding up the battle.
  const bool running = wait_for_end_ != 0 ? handle_ >= 0 && scene_->EffectActive(handle_) : clock_ < duration_;
  if (running) return 1;
  // A timed effect can still be active when its duration is over, above all a looping one, so it
  // is stopped here.
  if (handle_ >= 0 && scene_->EffectActive(handle_)) scene_->StopEffect(handle_);
  handle_ = -1;
  scene_->Camera().SetLocked(false);
  End();
  return 0;
}

// Divides the screen into three rows and three columns and reads the arrow from kGrid. On a 1024
// by 768 screen a cell is 341 by 256, so the point (700, 100) lies in row 0 and column 2, which
// starts at x 682, and gives 33. For -1 Update shows no arrow.
int32_t CBtlDirectionEffectArrow::ArrowKindAt(IntSize screen, IntPoint at) {
  const int32_t w = screen.w / 3;
  const int32_t h = screen.h / 3;
  for (int row = 0; row < 3; ++row) {
    const int32_t y0 = row * screen.h / 3;
    if (at.y < y0 || at.y > y0 + h - 1) continue;
    for (int col = 0; col < 3; ++col) {
      const int32_t x0 = col * screen.w / 3;
      if (at.x >= x0 && at.x <= x0 + w - 1) return kGrid[row][col];
    }
  }
  return -1;
}

void CBtlDirectionEffectArrow::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  ArrowBlock b;
  // The request's values are copied byte for byte into the block. The assert guards only the size,
  // so the order of the block's fields must also stay in step with the values.
  static_assert(sizeof(b) == sizeof(r.values));
  std::memcpy(&b, r.values, sizeof(b));
  points_ = {IntPoint{b.x0, b.y0}, IntPoint{b.x1, b.y1}};
  mask_ = b.screen_mask;
  wait_for_end_ = b.wait_for_end;
  loop_ = wait_for_end_ != 0 ? 0 : b.loop;
  duration_ = static_cast<uint32_t>(b.duration_ms);
  arrows_ = {-1, -1};
}

bool CBtlDirectionEffectArrow::Present(int i) const {
  // An anchor keeps an offset code in y, so only its x tells whether it is there. Other points
  // need both coordinates at 0 or above.
  return IsAnchor(i) ? points_[i].x >= 0 : points_[i].x >= 0 && points_[i].y >= 0;
}

bool CBtlDirectionEffectArrow::ScreenPoint(int i, int32_t* depth, IntPoint* at) {
  *depth = 0;
  // Bit i marks point i as a screen position and bit i + 2 as a HUD anchor, the screen bit winning
  // if both are set. With mask 6 point 0 is an anchor (4) and point 1 a screen position (2).
  if ((mask_ & (1u << i)) != 0) {
    *at = points_[i];
    return true;
  }
  // A HUD window's anchor where the window stands now, with the offset.
  if (IsAnchor(i)) {
    const IntPoint a = scene_->HudAnchorPoint(points_[i].x);
    if (a.x < 0 && a.y < 0) return false;
    *at = {a.x + AnchorCodeDx(points_[i].y), a.y + AnchorCodeDy(points_[i].y)};
    return true;
  }
  const MeshPoint p = scene_->FieldToScreenWithHeight(FieldPos{points_[i].x * 1024, points_[i].y * 1024}, depth);
  *at = {p.x, p.y};
  return true;
}

int CBtlDirectionEffectArrow::Update(uint32_t elapsed_ms) {
  CBtlDirectionBase::Update(elapsed_ms);
  if (latch_ == 0) {
    latch_ = 1;
    scene_->ShowCommandWindows();
    for (int i = 0; i < 2; ++i) {
      int32_t depth = 0;
      IntPoint at;
      // A point that is left out keeps the handle -1, which the later steps take as no arrow.
      if (!Present(i) || !ScreenPoint(i, &depth, &at)) continue;
      // The arrow is chosen once from the starting position. Later updates move it but do not pick
      // another, even if it crosses into a different cell.
      const int32_t kind = ArrowKindAt(scene_->ScreenSize(), at);
      if (kind < 0) continue;
      arrows_[i] = scene_->PlayEffect(kind, at, depth, loop_, 0);
      scene_->PlayBattleSe(22);
    }
    scene_->Camera().SetLocked(true);
  } else {
    // An arrow on the field follows the scrolling map, one at a HUD window
    // the window.
    for (int i = 0; i < 2; ++i) {
      if (arrows_[i] < 0 || (mask_ & (1u << i)) != 0) continue;
      int32_t depth = 0;
      IntPoint at;
      // If the anchor no longer resolves, the arrow stays where it was last placed.
      if (ScreenPoint(i, &depth, &at)) scene_->MoveEffect(arrows_[i], at);
    }
  }
  bool running = clock_ < duration_;
  // Waiting for the end ignores the duration. One active arrow is enough to go on, and with no
  // arrow shown the direction ends in this same update.
  if (wait_for_end_ != 0) {
    running = false;
    for (EffectHandle a : arrows_) running = running || (a >= 0 && scene_->EffectActive(a));
  }
  if (running) return 1;
  for (EffectHandle& a : arrows_) {
    if (a >= 0 && scene_->EffectActive(a)) scene_->StopEffect(a);
    a = -1;
  }
  scene_->Camera().SetLocked(false);
  End();
  return 0;
}

}  // namespace battle
