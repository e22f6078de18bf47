// The command window's gauge and fort panel: the rules it is drawn by. The
// commander gauge as 20 pips in groups of five, the forts held as markers
// and a level image with a sweeping shine, and the two-second flash when a
// fort is won or lost.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

namespace battle {

// ---- Layout constants.
inline constexpr IntPoint kGaugePanelOrigin[2] = {{39, 79}, {31, 123}};  // by form: other, local
inline constexpr int32_t kGaugePips = 20;
inline constexpr int32_t kMaxForts = 6;
inline constexpr int32_t kPlainPipPart = 1919;
inline constexpr int32_t kChangeAnimationMs = 2000;
inline constexpr uint32_t kShineCycleMs = 2400;

// A fort count kept inside 0..6 (the ownership updates may overshoot).
constexpr int32_t ClampFortCount(int32_t n) { return n < 0 ? 0 : n > kMaxForts ? kMaxForts : n; }
// Pip l (0..19) relative to the panel origin.
constexpr IntPoint GaugePipPosition(int32_t l) { return {33 + 14 * l + 6 * (l / 5), 2}; }
// The lit pips of a gauge of 0..200 (one per 10 points).
constexpr int32_t GaugePipCount(int32_t gauge) {
  return gauge < 0 ? 0 : gauge / 10 > kGaugePips ? kGaugePips : gauge / 10;
}
// The level image's part for a fort count; -1 with no fort.
int32_t FortLevelPart(int32_t forts);
// The shine's offset across a background of width w: once per 2.4 s with
// an odd count, twice with an even one.
int32_t ShineOffset(int32_t forts, uint32_t shine_clock, int32_t w);
// The pips' part at time t of a change animation.
int32_t ChangePipPart(int32_t t, bool gain);
// The frame flash sprite k (0..3) of row 0 or 1 shows at time t, -1 while
// hidden; its part is FlashRowPart(row, frame, gain).
int32_t FlashRowFrame(int row, int k, int32_t t);
constexpr int32_t FlashRowPart(int row, int32_t frame, bool gain) {
  return (row == 0 ? 2134 : 2140) + frame + (gain ? 16 : 0);
}
// Flash sprite k's rectangle in the window of `form` (1 local) after a
// gain or a loss.
IntRect FlashRect(int form, int row, int k, bool gain);

}  // namespace battle
