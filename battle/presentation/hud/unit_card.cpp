#include "battle/presentation/hud/unit_card.h"

#include <algorithm>

namespace battle {

namespace {

constexpr int32_t kCostMask = 0x1FF;
constexpr int32_t kCostOneDigitX = 48;
constexpr int32_t kCostTensX = 44;
constexpr int32_t kCostUnitsX = 50;

}  // namespace

int32_t PageOfCardButton(int32_t id) {
  if (id < kPortraitButtonBase || id >= kButtonIdRangeEnd) return -1;
  const int32_t base = id < kTacticButtonBase ? kPortraitButtonBase : kTacticButtonBase;
  const int32_t page = (id - base) >> 4;
  return page < kCardPages && ((id - base) & 15) < kCardSlots ? page : -1;
}

int32_t SlotOfCardButton(int32_t id) { return PageOfCardButton(id) < 0 ? -1 : id & 15; }

CostDigits CostDigitsOf(int32_t cost_field) {
  const int32_t v = (cost_field & kCostMask) / 10;
  CostDigits d;
  if (v < 10) {
    d.count = 1;
    d.digit[0] = v;
    d.x[0] = kCostOneDigitX;
  } else {
    d.count = 2;
    d.digit[0] = v / 10 % 10;
    d.digit[1] = v % 10;
    d.x[0] = kCostTensX;
    d.x[1] = kCostUnitsX;
  }
  return d;
}

int32_t RecoveryRows(int32_t counter, int32_t d) {
  if (d == 0) return 0;
  const int64_t rows = (static_cast<int64_t>(d) - counter) * kRecoveryRows / d;
  return static_cast<int32_t>(std::clamp<int64_t>(rows, 0, kRecoveryRows));
}

TacticFlashFrame StepTacticFlash(uint32_t* counter, bool usable, uint32_t elapsed_ms) {
  TacticFlashFrame f;
  if (!usable) {
    *counter = 0;
    return f;
  }
  if (*counter >= kTacticFlashMs) return f;
  f.plain_before = *counter == 0;
  f.opacity = static_cast<int32_t>(*counter * 255 / kTacticFlashMs);
  *counter = std::min(kTacticFlashMs, *counter + elapsed_ms);
  f.plain_after = *counter == kTacticFlashMs;
  return f;
}

void AdvancePulse(PulseRecord* pulse, int32_t elapsed_ms) {
  const int32_t top = pulse->period;
  int32_t v = pulse->value;
  if (pulse->rising != 0) {
    v += elapsed_ms;
    if (v >= top) {
      v = top;
      pulse->rising = 0;
    }
  } else {
    v -= elapsed_ms;
    if (v <= 0) {
      v = 0;
      pulse->rising = 1;
    }
  }
  pulse->value = static_cast<int16_t>(v);
}

int32_t GetPulseValue(const PulseRecord& pulse, int32_t a) {
  const int32_t p = pulse.period;
  const int32_t c = std::max(1, p * p / 2);
  const int32_t h = p / 2;
  const int32_t off = pulse.value - h;
  return pulse.rising != 0 ? a * (c - off * off) / c : a * off * off / c;
}

}  // namespace battle
