// Test and sample tones: sines, two-tone chords, gated bursts and fades,
// and a frequency that fits a whole number of periods into a loop section
// so that the loop plays without a seam.
#pragma once

#include <cstdint>
#include <vector>

namespace mkdata {

struct ToneSpec {
  uint32_t rate = 48000;
  uint32_t channels = 1;
  uint32_t frames = 0;
  double hz = 440.0;
  double hz2 = 0.0;  // a second tone of the chord (0: none)
  double amplitude = 0.5;
  uint32_t gateOn = 0;  // frames on, then gateOff frames silent (0: no gate)
  uint32_t gateOff = 0;
  uint32_t fadeIn = 0;   // frames of a linear fade-in
  uint32_t fadeOut = 0;  // frames of a linear fade-out
};

// Interleaved 16-bit samples, the same value on every channel.
std::vector<int16_t> MakeTone(const ToneSpec& spec);

// The frequency nearest `near_hz` with a whole number of periods in
// `loop_frames` frames at `rate`.
double SeamlessFrequency(uint32_t rate, uint32_t loop_frames, double near_hz);

}  // namespace mkdata
