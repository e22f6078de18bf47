/*
 * Converts gains, pans and pitches to the integer units of DirectSound-style playback and runs
 * linear gain fades. A fade waits with start_pending set until its owner supplies the start time;
 * Hold returns it to that state with the remaining part.
 */
#include "sound/hvsl/levels.h"

#include <cmath>

namespace hvsl {

namespace {

// Truncates toward zero into int32 (the value is already in range).
int32_t Truncate(long double v) { return static_cast<int32_t>(v); }

}  // namespace

int32_t GainToVolume(float gain) {
  // Written as "inside the range" so that NaN takes the silent branch.
  if (!(gain > 9.9999997e-6f)) return -10000;
  // Hundredths of a decibel: gain 0.5 gives -602.06, cut to -602.
  const long double v = 2000.0L * std::log10(static_cast<long double>(gain));
  if (v >= 0.0L) return 0;
  if (v <= -10000.0L) return -10000;
  return Truncate(v);
}

int32_t PanToDirectSoundPan(float pan, int32_t* attenuation) {
  int32_t correction = 0;
  int32_t result;
  if (pan == 0.0f) {
    // Equal-power centre: both sides are at sin 45 degrees, about -3.01 dB.
    correction = -301;
    result = 0;
  } else {
    const int32_t sign = pan < 0.0f ? 1 : -1;
    const float m = std::fabs(pan);
    if (!(m < 1.0f)) {
      correction = 0;
      result = sign * -10000;
    } else {
      // Pan 0.5 gives sin 0.924 and cos 0.383: the attenuation is -68, and the ratio 0.414 becomes
      // a pan of +765, which quiets the left side.
      const float a = (m + 1.0f) * 0.7853982f;
      const float g1 = std::sin(a);
      correction = GainToVolume(g1);
      const float g2 = std::cos(a) / g1;
      result = sign * GainToVolume(g2);
    }
  }
  if (attenuation != nullptr) *attenuation = correction;
  return result;
}

int32_t PitchToFrequencyRatio(float octaves) {
  if (octaves == 0.0f) return 4096;
  float x = octaves;
  if (!(x >= -2.0f)) x = -2.0f;  // NaN counts as the lowest pitch
  if (x > 1.0f) x = 1.0f;
  // 4096 stands for the unchanged rate, so the clamped range yields 1024 to 8192.
  return Truncate(4096.0L * std::pow(2.0L, static_cast<long double>(x)));
}

uint32_t HvslFade::Start(uint32_t duration_ms, float from_gain, float to_gain) {
  start_pending = true;
  from = from_gain;
  to = to_gain;
  // Equal gains need no fade; the returned 0 tells the caller so.
  duration = from_gain == to_gain ? 0 : duration_ms;
  current = duration != 0 ? from : to;
  return duration;
}

bool HvslFade::Tick(uint32_t now) {
  if (duration == 0 || start_pending) return false;
  const uint32_t elapsed = now - start;
  float value;
  if (elapsed < duration) {
    value = from + (to - from) * static_cast<float>(elapsed) / static_cast<float>(duration);
  } else {
    value = to;
    duration = 0;
  }
  const bool changed = value != current;
  current = value;
  return changed;
}

void HvslFade::Hold(uint32_t now) {
  if (start_pending) return;
  start_pending = true;
  const uint32_t elapsed = now - start;
  if (elapsed < duration) {
    // The rest becomes a new fade: 0 to 1 over 1000 ms, held at 250, leaves from 0.25 and 750 ms.
    // The gain must be computed before duration shrinks.
    from = from + (to - from) * static_cast<float>(elapsed) / static_cast<float>(duration);
    current = from;
    duration -= elapsed;
  } else {
    current = to;
    duration = 0;
  }
}

}  // namespace hvsl
