// The tactic banners: a small banner slides in at the screen's edge on the
// side of the unit's army, holds for three seconds and slides out while the
// battle goes on. Each side has its own queue; only its front banner shows.
// The banners are views advanced by the frame driver, never held by the
// simulation, and they change nothing in the battle.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "graphics/blit_interface/geometry.h"
#include "graphics/sprites/sprite.h"

namespace battle {

class CBtlSimpleDirectionBase {
 public:
  enum State : int32_t { kConstructed = -1, kPlaying = 0, kFinished = 1, kWaiting = 2, kToRemove = 3 };
  static constexpr int32_t kZ = 0x2fff6;
  virtual ~CBtlSimpleDirectionBase() = default;

  virtual void Advance(uint32_t elapsed_ms) { clock_ += elapsed_ms; }
  void Queue() {
    state_ = kWaiting;
    SetVisible(false);
  }
  void Expire() { state_ = kToRemove; }
  virtual void Show() {
    state_ = kPlaying;
    SetVisible(true);
    held_ = 0;
    start_ = {rect_.x, rect_.y};
  }
  virtual void SetVisible(bool visible) { visible_ = visible; }

  int32_t state() const { return state_; }
  uint32_t clock() const { return clock_; }
  const IntRect& rect() const { return rect_; }
  bool visible() const { return visible_; }
  int32_t side() const { return side_; }
  void MoveTo(IntPoint at) {
    rect_.x = at.x;
    rect_.y = at.y;
  }

 protected:
  int32_t state_ = kConstructed;
  int32_t setup_result_ = -1;
  uint32_t clock_ = 0;
  IntPoint start_{};
  int32_t side_ = -1;
  int32_t held_ = 0;
  IntRect rect_{};
  bool visible_ = false;
};

// A unit's tactic: its frame, its card, the tactic's name and icon.
class CBtlSimpleSenpouDirection final : public CBtlSimpleDirectionBase {
 public:
  static constexpr IntSize kSize{300, 77};
  static constexpr int32_t kIconBase = 2393;
  static constexpr int32_t kIconGroup = 135;
  static constexpr IntPoint kIconAt{102, 36};
  // The frame's 9-slice parts by side (groups 122 and 123) and the card
  // frame's (group 124), at 43, 7, 50 x 62; the name at 102, 8, 100 x 20.
  static constexpr int32_t kPlayerFrame = 1844;
  static constexpr int32_t kOpponentFrame = 1853;
  static constexpr int32_t kCardFrame = 1862;
  static constexpr IntRect kCardFrameRect{43, 7, 50, 62};
  // The unit's card picture, as its side's command window shows it, inside
  // the card frame and above it.
  static constexpr IntRect kCardRect{44, 8, 48, 60};
  static constexpr IntRect kNameRect{102, 8, 100, 20};
  CBtlSimpleSenpouDirection() = default;
  ~CBtlSimpleSenpouDirection() override { ReleaseGraphics(); }
  CBtlSimpleSenpouDirection(const CBtlSimpleSenpouDirection&) = delete;
  CBtlSimpleSenpouDirection& operator=(const CBtlSimpleSenpouDirection&) = delete;
  // Side, slot, the unit's card and the tactic's icon of the unit; 0
  // without a unit. The card is the picture the HUD's scene answers for the
  // unit (none while no HUD is open or the unit has no card). The sprites go
  // on the topmost sprite screen, and the banner keeps its own reference to
  // the icon's image group until ReleaseGraphics.
  int Setup(int32_t unit_slot, bool player_side);
  // The slide: in over 500 ms, held until 3500, out over 800 ms, then
  // finished and hidden.
  void Advance(uint32_t elapsed_ms) override;
  void SetVisible(bool visible) override;
  // The sprites off their screen and the icon's group given back.
  void ReleaseGraphics();
  const COrvexSprite& icon_sprite() const { return icon_sprite_; }
  const COrvexSprite& card_sprite() const { return card_sprite_; }
  const COrvexSprite& frame_sprite() const { return frame_sprite_; }
  const COrvexSprite& card_frame_sprite() const { return card_frame_sprite_; }

  int32_t unit_slot() const { return slot_; }
  // Image part 2393 + tactic id, -1 (hidden) outside 0..66.
  int32_t icon_part() const { return icon_part_; }

 private:
  int32_t slot_ = -1;
  int32_t icon_part_ = -1;
  bool player_side_ = true;
  // The icon, the frame, the card and the card frame follow the banner's
  // place.
  void SyncIcon();
  // The unit's card on its sprite, when the HUD has one for the unit.
  void SetupCard();
  // The frame with the tactic's name and the card's frame, each in a
  // surface of its own.
  void BuildFrames(const char* name);
  COrvexSprite icon_sprite_;
  COrvexSprite frame_sprite_;
  COrvexSprite card_frame_sprite_;
  COrvexSprite card_sprite_;
  std::unique_ptr<COrvexSurface> frame_;
  std::unique_ptr<COrvexSurface> card_frame_;
  int32_t held_group_ = -1;
};

class SenpouBannerQueue {
 public:
  static constexpr int kPerSide = 100;
  SenpouBannerQueue() { Construct(); }
  SenpouBannerQueue(const SenpouBannerQueue&) = delete;
  SenpouBannerQueue& operator=(const SenpouBannerQueue&) = delete;

  void Construct();
  void Open(IntSize screen);
  void Close();
  bool is_open() const { return open_; }
  // Every frame: the front banner of each side advances, is shown or is
  // replaced by the next.
  void Update(uint32_t elapsed_ms);
  void SetVisible(bool visible);
  void PushTactic(int32_t side, int32_t unit_slot);

  int32_t count(int side) const { return counts_[side]; }
  const CBtlSimpleSenpouDirection* at(int side, int i) const { return slots_[side][i].get(); }

 private:
  void Append(int side, std::unique_ptr<CBtlSimpleSenpouDirection> banner);
  void PopFront(int side);

  std::array<std::array<std::unique_ptr<CBtlSimpleSenpouDirection>, kPerSide>, 2> slots_;
  std::array<int32_t, 2> counts_{};
  IntSize screen_{};
  bool open_ = false;
  // The frames' groups 122..124 this queue holds while open.
  std::array<bool, 3> held_{};
};

// Queues the unit's tactic banner on its side's queue when the unit exists
// and the queue is open.
void ShowTacticBanner(SenpouBannerQueue* queue, int32_t unit_slot);

}  // namespace battle
