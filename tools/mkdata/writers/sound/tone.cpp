/*
 * Computes sine samples frame by frame, applying gate and fades before rounding, and picks
 * frequencies that loop without a jump.
 */
#include "tools/mkdata/writers/sound/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mkdata {

std::vector<int16_t> MakeTone(const ToneSpec& s) {
  std::vector<int16_t> out(static_cast<size_t>(s.frames) * s.channels);
  const double w1 = 2 * std::numbers::pi * s.hz / s.rate;
  const double w2 = 2 * std::numbers::pi * s.hz2 / s.rate;
  const double scale = s.hz2 > 0 ? 0.5 : 1.0;
  for (uint32_t i = 0; i < s.frames; ++i) {
    double v = std::sin(w1 * i);
    if (s.hz2 > 0) v += std::sin(w2 * i);
    v *= scale * s.amplitude;
    // The phase runs on through the silence. With 100 on and 50 off, frames 100..149 are silent.
    if (s.gateOn != 0 && i % (s.gateOn + s.gateOff) >= s.gateOn) v = 0;
    if (s.fadeIn != 0 && i < s.fadeIn) v *= static_cast<double>(i) / s.fadeIn;
    // The last frame keeps a gain of 1 / fadeOut, not zero.
    if (s.fadeOut != 0 && i + s.fadeOut >= s.frames) v *= static_cast<double>(s.frames - i) / s.fadeOut;
    const auto sample = static_cast<int16_t>(std::clamp(std::lround(v * 32767.0), -32768l, 32767l));
    for (uint32_t c = 0; c < s.channels; ++c) out[static_cast<size_t>(i) * s.channels + c] = sample;
  }
  return out;
}

double SeamlessFrequency(uint32_t rate, uint32_t loop_frames, double near_hz) {
  // At least one period, or a short loop would get 0 Hz.
  const double periods = std::max(1.0, std::round(near_hz * loop_frames / rate));
  return periods * rate / loop_frames;
}

}  // namespace mkdata
