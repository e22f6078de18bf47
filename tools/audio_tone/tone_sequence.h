// The evidence sequence of the sound layer: six one-second segments of a
// 1000 Hz sine at amplitude 0.5, each a buffer of its own whose tone lies
// in its own second, so that all six start together on the first frame.
#pragma once

#include <vector>

#include "platform/audio/direct_sound.h"

namespace audio_tone {

inline constexpr int kSegments = 6;
inline constexpr unsigned kRate = 48000;

struct Expected {
  const char* setting;
  double left_db;  // below -90 means silent
  double right_db;
  double tone_hz;
};
inline constexpr Expected kExpected[kSegments] = {
    {"volume 0", -9.03, -9.03, 1000},
    {"volume -602", -15.05, -15.05, 1000},
    {"pan +10000", -200, -9.03, 1000},
    {"24000 Hz buffer at SetFrequency(48000)", -9.03, -9.03, 2000},
    {"3-D source at (0, 0, 2)", -15.05, -15.05, 1000},
    {"3-D source at (2, 0, 0)", -200, -15.05, 1000},
};

// Creates the six buffers on an initialised device and sets them playing.
// The caller releases *buffers. Returns the first failure.
platform::audio::HRESULT StartToneSequence(platform::audio::IDirectSound8* ds,
                                           std::vector<platform::audio::IDirectSoundBuffer8*>* buffers);

}  // namespace audio_tone
