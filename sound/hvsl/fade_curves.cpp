/*
 * Moves a gain along a chosen curve and draws pseudo-random numbers. Start records a fade but
 * reads no clock: Tick does nothing until the owner sets start and clears start_pending.
 */
#include "sound/hvsl/fade_curves.h"

#include <cmath>

namespace hvsl {

namespace {

int32_t ValidCurve(int32_t c) { return c >= 1 && c <= 4 ? c : 1; }

constexpr long double kPi = 3.141592653589793238462643383279502884L;

}  // namespace

void HvslCurveFade::Start(uint32_t duration_ms, float from_gain, float to_gain, int32_t curve_kind) {
  from = from_gain;
  to = to_gain;
  start_pending = true;
  // A zero duration jumps to the target at once, and Tick then has nothing to do.
  current = duration_ms != 0 ? from_gain : to_gain;
  curve = ValidCurve(curve_kind);
  elapsed = 0;
  duration = static_cast<float>(duration_ms);
}

void HvslCurveFade::SetCurve(int32_t curve_kind) { curve = ValidCurve(curve_kind); }

// Maps 0..1 onto 0..1; at 0.5 the curves give 0.5 linear, 0.707 sine, 0.25 square and 0.5 S-curve.
float HvslCurveFade::Evaluate(float x) const {
  const long double v = x;
  switch (curve) {
    case 2:
      return static_cast<float>(std::sin(v * kPi / 2.0L));
    case 3:
      return static_cast<float>(v * v);
    case 4:
      return static_cast<float>((std::sin((v - 0.5L) * kPi) + 1.0L) * 0.5L);
    default:
      return x;
  }
}

bool HvslCurveFade::Tick(uint32_t now) {
  if (!(duration > 0.0f) || start_pending) return false;
  // Unsigned subtraction stays right when the millisecond clock wraps.
  elapsed = now - start;
  float value;
  if (static_cast<float>(elapsed) < duration) {
    const float t = static_cast<float>(elapsed) / duration;
    if (to < from) {
      // Falling fades run the curve backwards: from 1 to 0 on the square curve, a quarter of the
      // way gives 0.75 * 0.75 = 0.5625.
      value = to + Evaluate(1.0f - t) * (from - to);
    } else {
      value = from + Evaluate(t) * (to - from);
    }
  } else {
    value = to;
    duration = 0.0f;
  }
  const bool changed = value != current;
  current = value;
  return changed;
}

uint32_t HvslRandom::Next() {
  state = state * 214013u + 2531011u;
  return (state >> 16) & 0x7FFF;
}

int32_t HvslRandom::NextInt(int32_t lo, int32_t hi) {
  const uint32_t r = Next();
  const long double span = static_cast<long double>(hi) - lo + 1.0L;
  // Both ends are included: for 1..6, r = 32767 gives 1 + 5 = 6.
  return static_cast<int32_t>(lo + static_cast<int64_t>(r / 32768.0L * span));
}

float HvslRandom::NextUnit() { return static_cast<float>(Next()) / 32767.0f; }

float HvslRandom::NextRange(float lo, float hi) {
  const uint32_t r = Next();
  return lo + (hi - lo) * static_cast<float>(r) / 32767.0f;
}

}  // namespace hvsl
