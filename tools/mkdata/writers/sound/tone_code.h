// The tone code of the sample sound set: every voice, bank sound and music
// file or section carries tones that identify it, in three bands that do
// not overlap.
//   voice id v:     k = v - 168; 600 + 20 (k mod 56) Hz and 2000 + 20 (k div 56)
//                   Hz, 22,050 Hz mono, 0.25 s, each tone at 0.25, 10 ms
//                   raised-cosine edges (600..1700 Hz and 2000..3100 Hz)
//   bank sound s:   3400 + 20 s Hz (3400..6740 Hz), 100 + 2 s ms long
//   music number m: 100 + 8 m Hz at 0.25 (100..~500 Hz)
#pragma once

namespace mkdata {

inline constexpr int kToneFirstVoiceId = 168;
inline constexpr double kVoiceToneAmplitude = 0.25;
inline constexpr unsigned kVoiceToneRate = 22050;
inline constexpr double kVoiceToneSeconds = 0.25;
inline constexpr double kMusicToneAmplitude = 0.25;

constexpr double VoiceLowHz(int id) { return 600.0 + 20.0 * ((id - kToneFirstVoiceId) % 56); }
constexpr double VoiceHighHz(int id) { return 2000.0 + 20.0 * ((id - kToneFirstVoiceId) / 56); }
constexpr double BankToneHz(int sound) { return 3400.0 + 20.0 * sound; }
constexpr int BankSoundMs(int sound) { return 100 + 2 * sound; }
constexpr double MusicToneHz(int number) { return 100.0 + 8.0 * number; }

}  // namespace mkdata
