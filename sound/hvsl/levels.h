// Level conversions between the library's linear gains, pans and pitches
// and the sound layer's units, and the linear fade of a gain.
#pragma once

#include <cstdint>

namespace hvsl {

// A volume in hundredths of a decibel (-10000..0).
int32_t GainToVolume(float gain);
// A pan (-10000..10000) for p in -1..1; *attenuation receives the volume
// correction the caller adds to the sound's volume.
int32_t PanToDirectSoundPan(float pan, int32_t* attenuation);
// The playback-rate ratio in 4.12 fixed point (4096 unchanged).
int32_t PitchToFrequencyRatio(float octaves);

// A linear fade. Its owner writes start and clears start_pending at its
// next update after Start, then ticks it with the current time.
struct HvslFade {
  uint32_t duration = 0;  // 0: no fade running
  uint32_t start = 0;
  float from = 1.0f;
  float to = 1.0f;
  float current = 1.0f;
  bool start_pending = true;

  // Returns the duration used (0 when from equals to).
  uint32_t Start(uint32_t duration_ms, float from_gain, float to_gain);
  // True when current changed.
  bool Tick(uint32_t now);
  // Freezes a running fade where it stands; the owner restarts it by writing
  // start and clearing start_pending.
  void Hold(uint32_t now);
};

}  // namespace hvsl
