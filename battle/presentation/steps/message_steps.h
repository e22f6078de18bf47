// Directions shown on top of the battle: a message (kind 16), the
// tutorial's advice (17), an effect animation (14) and pointer arrows (15).
// The two messages run the message window's modal loop in their first
// update, so the battle waits until the player has read them.
#pragma once

#include <array>

#include "battle/presentation/steps/direction_base.h"

namespace battle {

class CBtlDirectionMsg : public CBtlDirectionBase {
 public:
  int Open(DirectionScene* scene) override;
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Update(uint32_t elapsed_ms) override;

 protected:
  int32_t message_ = 0;
};

class CBtlDirectionMsgAdvice final : public CBtlDirectionMsg {
 public:
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Update(uint32_t elapsed_ms) override;

 private:
  int32_t name_mode_ = 0;
  int32_t face_ = 0;
};

class CBtlDirectionEffect : public CBtlDirectionBase {
 public:
  static constexpr int32_t kDefaultAnimation = 57;
  int Open(DirectionScene* scene) override;
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Update(uint32_t elapsed_ms) override;

 protected:
  int32_t animation_ = kDefaultAnimation;
  int32_t x_ = 0;
  int32_t y_ = 0;
  int32_t screen_position_ = 0;
  int32_t loop_ = 0;
  int32_t wait_for_end_ = 0;
  uint32_t duration_ = 0;
  EffectHandle handle_ = -1;
};

class CBtlDirectionEffectArrow final : public CBtlDirectionEffect {
 public:
  static constexpr int32_t kGrid[3][3] = {{39, 32, 33}, {38, 39, 34}, {37, 36, 35}};
  // The arrow animation of a screen point, -1 outside every cell.
  static int32_t ArrowKindAt(IntSize screen, IntPoint at);
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Update(uint32_t elapsed_ms) override;
  int32_t loop() const { return loop_; }

 private:
  // Point i is an anchor code of a HUD window (tutorial_advice.h).
  bool IsAnchor(int i) const { return (mask_ & (4u << i)) != 0 && (mask_ & (1u << i)) == 0; }
  bool Present(int i) const;
  // Point i on the screen now; false for an anchor that resolves to none.
  bool ScreenPoint(int i, int32_t* depth, IntPoint* at);
  std::array<IntPoint, 2> points_{};
  std::array<EffectHandle, 2> arrows_{-1, -1};
  uint8_t mask_ = 0;
};

}  // namespace battle
