// The unit cards of the command windows: the rules a card is drawn by.
// Each card stands for one unit on one page of its side's window: the
// portrait button (its id names the page and slot), the tactic button with
// the tactic's icon cell and cost, the recovery portrait that fills in as a
// withdrawn unit regroups, and the shared pulse that makes the selection
// mark throb.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"
#include "ui/sprites/digit_sprites.h"
#include "ui/sprites/sprite_kinds.h"

class CView;
namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

inline constexpr int kButtonStates6 = 6;

// ---- Layout constants.
inline constexpr IntSize kUnitCardSize{56, 72};
inline constexpr int32_t kCardPages = 10;
inline constexpr int32_t kCardSlots = 6;
// Button ids: the portrait buttons 768 + 16 page + slot, the tactic buttons
// 1024 + 16 page + slot.
inline constexpr int32_t kPortraitButtonBase = 768;
inline constexpr int32_t kTacticButtonBase = 1024;
inline constexpr int32_t kButtonIdRangeEnd = 1280;
// The tactic icons: cells of 40 x 32 in columns of 32 in part 2178.
inline constexpr IntSize kTacticIconCell{40, 32};
inline constexpr int32_t kTacticIconsPerColumn = 32;
// The portrait's rows that a regrouping unit fills in from the top.
inline constexpr int32_t kRecoveryRows = 60;

constexpr int32_t PortraitButtonId(int32_t page, int32_t slot) { return kPortraitButtonBase + 16 * page + slot; }
constexpr int32_t TacticButtonId(int32_t page, int32_t slot) { return kTacticButtonBase + 16 * page + slot; }
// The page and slot of a card button's id (portrait or tactic); -1 for an
// id of neither range or a slot beyond the page.
int32_t PageOfCardButton(int32_t id);
int32_t SlotOfCardButton(int32_t id);

// The top-left of a tactic's icon cell in part 2178.
constexpr IntPoint TacticIconCell(int32_t tactic_id) {
  return {tactic_id / kTacticIconsPerColumn * kTacticIconCell.w, tactic_id % kTacticIconsPerColumn * kTacticIconCell.h};
}

// The cost shown on a tactic button: the cost field's low 9 bits / 10, one
// digit at x 48 below 10, else the tens at 44 and the units at 50.
struct CostDigits {
  int32_t count = 0;
  int32_t digit[2] = {0, 0};
  int32_t x[2] = {0, 0};
};
CostDigits CostDigitsOf(int32_t cost_field);

// Card layout, relative to the card's cell.
inline constexpr int32_t kCardFramePart = 2115;
inline constexpr int32_t kSelectionMarkPart = 2025;
inline constexpr int32_t kZeroMarkPart = 2072;
inline constexpr int32_t kReplenishMarkPart = 2069;
inline constexpr int32_t kCardActionPart = 2074;
inline constexpr int32_t kRibbonFirstPart = 2169;
inline constexpr int32_t kTacticIconsPart = 2178;
inline constexpr int32_t kTacticBackgroundParts[kButtonStates6] = {2012, 2013, 2014, 2014, 2015, 2015};
inline constexpr IntRect kPortraitRect{4, 4, 48, 60};
inline constexpr IntRect kTacticButtonRect{-4, 67, 64, 40};
inline constexpr IntPoint kTacticIconAt{12, 4};
inline constexpr int32_t kCostDigitsY = 21;
inline constexpr IntPoint kCardActionAt{35, 0};
inline constexpr IntPoint kKindIconAt{0, 49};
inline constexpr IntPoint kRibbonAt{-2, 47};
inline constexpr IntPoint kCardNumberAt{19, 58};
inline constexpr IntPoint kZeroMarkAt{15, 54};
inline constexpr IntPoint kReplenishMarkAt{9, 54};
inline constexpr uint32_t kCardFogTint = 0x40202020u;
inline constexpr uint32_t kTacticUnusableTint = 0x40101111u;

// The rows of the portrait shown over the faded recovery portrait: (d -
// counter) * 60 / d, kept inside 0..60; 0 when d is 0.
int32_t RecoveryRows(int32_t counter, int32_t d);

// The tactic button's white flash as its tactic becomes usable: 600 ms of
// rising opacity over the plain image, then the plain image again. The
// counter goes back to 0 whenever the tactic is not usable, so the flash
// plays each time the tactic becomes ready.
inline constexpr uint32_t kTacticFlashMs = 600;
struct TacticFlashFrame {
  bool plain_before = false;  // the plain images drawn first (the flash's start)
  int32_t opacity = -1;       // the flash drawn at this opacity; -1 none
  bool plain_after = false;   // the flash ended: the plain images again
};
TacticFlashFrame StepTacticFlash(uint32_t* counter, bool usable, uint32_t elapsed_ms);

// The shared pulse: a value running 0 -> 200 -> 0 on the frame's time,
// turning at both ends.
struct PulseRecord {
  int16_t value = 0;
  int16_t period = 200;
  int32_t rising = 0;
};
void AdvancePulse(PulseRecord* pulse, int32_t elapsed_ms);
// A wave of amplitude a: it peaks at a while rising, dips to 0 while
// falling, a / 2 at both ends.
int32_t GetPulseValue(const PulseRecord& pulse, int32_t a);

class CBtlButton;
class CBtlDruggableButton;
class CUnitFormation;
struct BattleState;

// The card's tactic button can be pressed: a local card of a unit of the
// player group or the second group.
bool CanPressCardTactic(const BattleState& s, const CUnitFormation* unit, bool local);

// What one frame's card update reads of the battle, gathered by its window.
struct UnitCardFrame {
  bool can_press_tactic = false;  // CanPressCardTactic
  bool tactic_usable = false;     // no presentation step plays and the unit can use its tactic
  bool viewed = false;            // the unit's side is seen without fog
  bool no_player_group = false;   // there is no player group
  bool hq_strength = false;       // the side's headquarters strength is above 0
  int32_t recovery_d = 0;         // tuning 187 / 100
  uint32_t elapsed_ms = 0;
  int32_t pulse = 0;         // GetPulseValue(128)
  int32_t action_part = -1;  // the action icon, -1 hidden
};

// One card of a command window: the portrait button and the sprites over
// it, all owned by the window's view at the card's cell.
class BtlUnitCard {
 public:
  BtlUnitCard() = default;
  ~BtlUnitCard();
  BtlUnitCard(const BtlUnitCard&) = delete;
  BtlUnitCard& operator=(const BtlUnitCard&) = delete;

  // Builds the card for `unit` at `at` in `window`; 0 (nothing kept)
  // without a unit or an allocator, or when the portrait button or a
  // surface cannot be had. `allegiance` picks the kind icon and ribbon.
  int Create(CUnitFormation* unit, bool local, int32_t button_id, hvgl::IMemoryAllocator* allocator, CView* window,
             IntPoint at, int32_t allegiance, bool can_press_tactic);
  void MoveTo(IntPoint at);
  // z is the window's z + 1.
  void SetZ(uint32_t z);
  void SetShown(bool on);
  void SetEnabled(bool on);
  void SetSelected(bool on);
  void RefreshKindIcon(int32_t allegiance);
  void Update(const UnitCardFrame& f);
  void Release();

  CUnitFormation* unit() const { return unit_; }
  bool shown() const { return shown_; }
  bool local() const { return local_; }
  IntPoint position() const { return at_; }
  CBtlDruggableButton* portrait_button() const { return portrait_button_; }
  CBtlButton* tactic_button() const { return tactic_button_; }
  uint32_t flash_counter() const { return flash_counter_; }
  const CImageSprite& frame() const { return frame_; }
  const CImageSprite& selection_mark() const { return selection_; }
  const CImageSprite& recovery() const { return recovery_; }
  const CImageSprite& kind_icon() const { return kind_icon_; }
  const CImageSprite& ribbon() const { return ribbon_; }
  const CImageSprite& action_icon() const { return action_; }
  const CImageSprite& zero_mark() const { return zero_mark_; }
  const CImageSprite& replenish_mark() const { return replenish_; }
  const DigitSprites& troops() const { return troops_; }
  const DigitSprites& second_number() const { return second_; }
  const COrvexSurface& portrait() const { return portrait_; }
  int32_t recovery_rows() const { return recovery_rows_; }

 private:
  void DrawPortrait();
  void DrawButtonImages();
  void DrawTacticButton(int32_t tactic_id);
  void DrawTacticState(int state, int32_t tactic_id);
  void DrawTacticReadyFlash(int32_t tactic_id, int32_t opacity);
  void DrawRecovery(int32_t d);
  void ShowNumber(DigitSprites* d, bool show, int32_t value);
  void PlaceSprites();

  CUnitFormation* unit_ = nullptr;
  CView* window_ = nullptr;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  IntPoint at_{0, 0};
  bool shown_ = false;
  bool local_ = false;
  bool has_kind_icon_ = false;
  bool tactic_clickable_ = false;
  CBtlDruggableButton* portrait_button_ = nullptr;
  CBtlButton* tactic_button_ = nullptr;
  COrvexSurface portrait_;
  COrvexSurface flash_white_;
  CImageSprite frame_;
  CImageSprite selection_;
  CImageSprite recovery_;
  CImageSprite kind_icon_;
  CImageSprite ribbon_;
  CImageSprite action_;
  CImageSprite zero_mark_;
  CImageSprite replenish_;
  DigitSprites troops_;
  DigitSprites second_;
  uint32_t flash_counter_ = 0;
  int32_t recovery_rows_ = 0;
};

}  // namespace battle
