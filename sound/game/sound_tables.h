// The fixed tables of the game's sound: music tracks, effect banks, the
// sound-id table and the voice file names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kBgmTrackCount = 42;
inline constexpr int kLastSoundId = 3272;
inline constexpr int kFirstVoiceId = 168;
inline constexpr int kVoiceCount = kLastSoundId - kFirstVoiceId + 1;  // 3105

struct BgmTrackRow {
  int32_t track;
  const char* path;  // relative to the program's folder
};
extern const BgmTrackRow g_bgm_tracks[kBgmTrackCount];

struct SoundBankRow {
  int32_t bank;
  const char* stem;  // + ".whd" / ".wbd"
};
extern const SoundBankRow g_sound_banks[7];

// One row of the sound-id table.
struct SoundIdRow {
  int32_t id;
  bool plain;        // false: positional
  int32_t bank;      // bank sounds; -1 for voices
  int32_t cue;       // bank sounds; -1 for voices
  const char* path;  // voice files; null for bank sounds
};
// Null for an id outside 0..3272.
const SoundIdRow* GetSoundIdRow(int id);

// The section an adaptive track starts in (0 for every other track).
int BgmStartSection(int track);

struct VoiceFamily {
  int32_t first_id;
  int32_t last_id;
  bool battle;  // "SND\VOICE\Battle\" else "SND\VOICE\Strategy\"
  const char* prefix;
};
inline constexpr int kVoiceFamilyCount = 40;
extern const VoiceFamily g_voice_families[kVoiceFamilyCount];

// The 3,105 voice paths ("SND\VOICE\...\NAME.hvl"), index = id - 168. Every
// family's names are in strictly ascending byte order.
std::vector<std::string> BuildVoiceNames();
