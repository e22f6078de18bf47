// The total-info window in the battle screen's top left corner: each
// army's name, its headquarters strength and a gauge of its total strength,
// the remaining battle time in seconds, and the pause and speed state. It
// only displays: its state buttons cannot be clicked.
//
// Rows: 0 the player's (lower), 1 the opponent's (upper).
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <string>

#include "battle/field/keyed_list.h"
#include "battle/presentation/hud/hud_window_base.h"
#include "ui/sprites/bar_with_number.h"
#include "ui/sprites/digit_sprites.h"
#include "ui/sprites/sprite_kinds.h"

namespace battle {

// ---- Layout constants.
inline constexpr int32_t kTotalInfoPart = 2194;
inline constexpr IntSize kTotalCaptionSize{140, 20};
inline constexpr IntPoint kTotalCaptionAt[2] = {{145, 77}, {145, 35}};
inline constexpr int32_t kTotalBarPart[2] = {2173, 2175};
inline constexpr IntPoint kTotalBarAt[2] = {{216, 60}, {216, 18}};
inline constexpr IntPoint kTotalBarNumberAt[2] = {{278, 60}, {278, 18}};
inline constexpr int32_t kTotalBarLength = 174;
inline constexpr int32_t kTotalBarHeight = 18;
inline constexpr IntPoint kTotalHqDigitsAt[2] = {{310, 80}, {310, 38}};
inline constexpr IntPoint kTotalTimeAt{34, 48};
inline constexpr IntPoint kTotalStateButtonAt{26, 18};
// Paused, speed 0, speed 1, speed 2.
inline constexpr int32_t kTotalStateParts[4] = {1958, 1981, 1966, 1984};
inline constexpr int32_t kTotalStateButtonId = 0x10000;
inline constexpr uint32_t kTotalInfoZ = 1281;
inline constexpr int32_t kTotalDigitFont = 7;
inline constexpr int32_t kTotalTimeFont = 8;
inline constexpr int32_t kTotalTimeMaxSeconds = 999;
inline constexpr int16_t kTotalBlinkPeriod = 500;
inline constexpr uint32_t kTotalNeutralTint = 0x40404040u;

// The headquarters digits' tint at a blink `record` (period in `limit`).
uint32_t HqAttackTint(const PingPong16& record);
// The seconds shown for a remaining time (0..999).
constexpr int32_t ShownSeconds(int32_t remaining_ms) {
  const int32_t s = remaining_ms > 0 ? remaining_ms / 1000 : 0;
  return s > kTotalTimeMaxSeconds ? kTotalTimeMaxSeconds : s;
}

// What the window reads every frame (owned by the battle state).
struct TotalInfoValues {
  const int32_t* hq[2] = {};     // by row
  const int32_t* total[2] = {};  // by row
  const int32_t* remaining_ms = nullptr;
};

class CBtlTotalInfoWindow final : public CBtlMoveWindow {
 public:
  CBtlTotalInfoWindow() = default;
  ~CBtlTotalInfoWindow() override;

  // The window at `position` under the HUD's view with its captions "%s軍"
  // of the rows' player names (`names` by row), its bars (maximum the
  // larger total at open), digits and state buttons. 0 (nothing kept) for
  // a missing value or when the window or a caption cannot be made; parts
  // or numeral fonts missing leave their pieces empty.
  int Open(hvgl::IMemoryAllocator* allocator, IntPoint position, HudWindowStack* stack, const TotalInfoValues& values,
           const std::string names[2]);
  bool opened() const { return opened_; }

  // The shown state button: -1 paused, else the speed level 0..2.
  void SetSpeedState(int32_t state);
  // The headquarters of row r was attacked this step: its digits blink
  // towards red by the frame's time; otherwise neutral on the next Update.
  void MarkHqAttacked(int row, int32_t frame_ms);
  void RefreshSpeedButtons() { SetVisible((m_flags & kViewVisible) != 0); }

  // ---- CBtlMoveWindow.
  void SetVisible(bool show) override;
  void Update() override;
  void SetZ(int32_t z) override;
  void ReleaseSprite() override;

  const CImageSprite& caption(int row) const { return captions_[row]; }
  CBarWithNumber& bar(int row) { return bars_[row]; }
  const DigitSprites& hq_digits(int row) const { return hq_digits_[row]; }
  const DigitSprites& time_digits() const { return time_; }
  CBtlButton* state_button(int k) { return states_[k]; }
  int32_t shown_state() const { return state_; }
  uint32_t hq_tint(int row) const { return tint_[row]; }
  int32_t total_max() const { return total_max_; }

 private:
  void DrawCaption(int row, const std::string& name);

  bool opened_ = false;
  TotalInfoValues values_;
  CImageSprite captions_[2];
  CBarWithNumber bars_[2];
  DigitSprites hq_digits_[2];
  DigitSprites time_;
  CBtlButton* states_[4] = {};
  int32_t state_ = 0;
  int32_t total_max_ = 1;
  PingPong16 blink_[2];
  bool attacked_[2] = {};
  uint32_t tint_[2] = {kTotalNeutralTint, kTotalNeutralTint};
};

}  // namespace battle
