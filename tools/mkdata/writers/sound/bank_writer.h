// Builds sound-effect banks: the header block (bank header, cue table, cue
// records and their 52-byte wave entries) and the wave block with PCM8,
// PCM16 or IMA ADPCM data. Every field can be set by hand, so tests can
// build malformed banks too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mkdata {

struct BankWave {
  enum class Kind { kPcm8, kPcm16, kAdpcm };
  Kind kind = Kind::kPcm16;
  uint32_t rate = 48000;
  uint32_t channels = 1;
  std::vector<int16_t> samples;  // interleaved; PCM8 takes the high bytes
  uint32_t samplesPerBlock = 505;
  uint32_t channelMask = 0;
  uint32_t loopStart = 0;
  uint8_t flags = 0;  // bit 0 loops; bit 4 correlated variation
  uint8_t variation = 0;
  int16_t volume = 0;
  uint16_t pitch = 4096;
  int16_t pan = 0;
  float volumeVariation = 0.0f;
  float pitchVariation = 0.0f;
  uint16_t delay = 0;
  uint16_t delayExtra = 0;
  // Raw overrides for malformed entries.
  std::optional<uint32_t> frames;
  std::optional<uint32_t> dataOffset;
  std::optional<uint32_t> formatWord;
};

struct BankCue {
  uint8_t flags = 0;
  uint8_t priority = 0;
  uint8_t limit = 0;
  uint8_t group = 0;
  uint8_t groupLimit = 0;
  uint8_t variations = 0;
  float minDistance = 1.0f;
  float maxDistance = 100.0f;
  uint16_t stopAfter = 0, stopAfterExtra = 0;
  uint16_t fadeIn = 0, fadeInExtra = 0;
  uint16_t fadeOut = 0, fadeOutExtra = 0;
  std::vector<BankWave> waves;
  std::optional<uint8_t> entryCount;  // raw override
};

struct BankSpec {
  uint8_t flags = 0x80;
  uint8_t priority = 0;
  std::vector<std::optional<BankCue>> cues;  // empty: offset 0
  std::optional<uint16_t> cueCount;          // raw override
};

struct BuiltBank {
  std::string header;
  std::string waves;
  std::vector<uint32_t> cueOffsets;  // 0 for an empty slot
};

// The frames of a wave (samples / channels unless overridden).
uint32_t BankWaveFrames(const BankWave& wave);
BuiltBank BuildBank(const BankSpec& spec);
// Offset of wave entry `entry` of cue `cue` inside the header block.
uint32_t BankEntryOffset(const BuiltBank& bank, uint32_t cue, uint32_t entry);

}  // namespace mkdata
