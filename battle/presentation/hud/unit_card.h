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

namespace battle {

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

}  // namespace battle
