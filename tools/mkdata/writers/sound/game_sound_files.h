// The files of the game's sound tree (SND\...), built from the tone code:
// effect bank pairs, voice files, music streams and stream-set headers.
// The sample data kit writes them into install/SND/; the tests build the
// same files into trees of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkdata {

// A memory-form stream set ("_LVH"): the header and the tracks after it.
std::string MemoryStreamSet(const std::vector<std::string>& tracks);
// The 28-byte file-form header of one track at offset 0, as the program
// builds it for music.
std::string MusicStreamSetHeader();

struct GameBankPair {
  std::string whd;
  std::string wbd;
};
// Bank b (0..6) with a cue for every sound id of its rows. Each carries
// the sound's tone; a one-shot lasts 100 + 2 s ms. Most are one IMA ADPCM
// mono wave at 22,050 Hz; a few show the rest of the format: stereo ADPCM
// (0, 13), PCM16 (2; 4 at 44,100 Hz), PCM8 (3), a second layer (28), two
// random variations (29), pitch and volume variation (30, 31), a 50 ms
// delay (32), an instance limit of 1 (111) and a group of at most two
// (112..114). Only 119 (PCM8, a loop after an intro) and 140 (positional,
// looping whole) loop. Bank 6, the positional one, is mono throughout.
GameBankPair BuildGameBank(int bank);
// True for the bank sounds whose pitch varies (the tone code cannot name
// them reliably).
bool BankSoundHasPitchVariation(int id);

// The voice file of id v: one HWVS track that does not loop. Empty when
// the encoder refuses (so for BuildMusicFile).
std::string BuildVoiceFile(int id);

// Music file number m: 3.5 s of its tone with a loop section of the last
// 2.5 s (whole periods), as HWVS with the loop, HWVS with the no-loop
// flag, or plain Ogg with a LOOP= comment.
enum class MusicForm { kHwvsLoop, kHwvsNoLoop, kOgg };
std::string BuildMusicFile(int number, uint32_t rate, uint32_t channels, MusicForm form = MusicForm::kHwvsLoop);
// The music number of a music path: the digits of its name (BGM02 -> 2),
// plus 60 for the jingle files (BGM_J03 -> 63).
int MusicNumberOfPath(const std::string& path);

// The adaptive files of the track table (install spelling, '/'): the battle
// file and BGM30 as section lists, BGM27 and BGM32 as section graphs.
const std::vector<std::string>& AdaptivePaths();
// The tone number of section `section` of an adaptive file: 40 + s for the
// battle file, 50 + s for BGM27, 52 + s for BGM30, 54 + s for BGM32.
int AdaptiveSectionNumber(const std::string& path, int section);
// `ms` of music tone `number` (48 kHz stereo HWVS) looping back to
// `loop_start_ms`, or not looping: a section or region stream.
std::string BuildAdaptiveStream(int number, uint32_t ms, uint32_t loop_start_ms, bool loop);
// The file of an adaptive path; empty when the encoder refuses.
std::string BuildAdaptiveFile(const std::string& path);

// The voices of the default sample tree.
const std::vector<int>& DefaultVoiceIds();

}  // namespace mkdata
