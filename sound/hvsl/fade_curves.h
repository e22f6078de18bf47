// The curved fade of a gain and the library's own random generator.
#pragma once

#include <cstdint>

namespace hvsl {

// A fade along one of four curves: 1 linear, 2 sine, 3 square, 4 S-curve.
// The curve shapes the approach from the quiet end in both directions.
struct HvslCurveFade {
  int32_t curve = 1;
  float duration = 0.0f;  // ms; not above 0: no fade running
  uint32_t start = 0;
  uint32_t elapsed = 0;
  float from = 1.0f;
  float to = 1.0f;
  float current = 1.0f;
  bool start_pending = true;

  void Start(uint32_t duration_ms, float from_gain, float to_gain, int32_t curve_kind);
  void SetCurve(int32_t curve_kind);
  float Evaluate(float x) const;
  // True when current changed.
  bool Tick(uint32_t now);
};

// state = state * 214013 + 2531011 (mod 2^32); r = (state >> 16) & 0x7FFF.
struct HvslRandom {
  uint32_t state = 0;

  int32_t NextInt(int32_t lo, int32_t hi);
  float NextUnit();
  float NextRange(float lo, float hi);

 private:
  uint32_t Next();
};

}  // namespace hvsl
