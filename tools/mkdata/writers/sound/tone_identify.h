// Names what a stretch of rendered sound carries by the tone code of the
// sample sound set (tone_code.h): the music file or adaptive section, the
// voice id and the bank sound whose tones are the strongest of their band.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace mkdata {

struct ToneFinding {
  enum class Kind { kMusic, kVoice, kBank } kind;
  int number = 0;       // music number, voice id or bank sound id
  double level = -200;  // dBFS of its (weaker) tone
  std::string name;     // "BGM02", "battle section 3", "voice 963", "bank sound 12"
};

// The level of a sinusoid at `hz` in `samples` (Goertzel over a Hann
// window), as the RMS level in dBFS a pure tone of that amplitude reads;
// -200 for fewer than 16 samples.
double ToneLevelDb(std::span<const float> samples, double rate, double hz);

// What `samples` (mono, `rate` Hz) carries: at most one finding per band,
// each at least `threshold_db` dBFS, strongest band first.
std::vector<ToneFinding> IdentifyTones(std::span<const float> samples, double rate, double threshold_db = -45.0);

// The name of music number m: BGMnn, BGM_J03, or the adaptive file and
// section it belongs to.
std::string MusicNumberName(int number);

}  // namespace mkdata
