// An IMA ADPCM encoder for fixtures and sample data. It predicts with the
// program's decoder rule (one product shifted once) and its step tables,
// so a round trip gives back what the program will play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkdata {

// Encodes interleaved 16-bit frames into blocks of samples_per_block
// frames (the last one padded with its final frame). Channels 1..7;
// samples_per_block odd, and for more than one channel one more than a
// multiple of 8. False when those are not met.
bool EncodeImaAdpcm(const std::vector<int16_t>& interleaved, uint32_t channels, uint32_t samples_per_block,
                    std::string* blocks);

// A wave file of format 0x11 (IMA ADPCM) holding the encoded frames.
bool WriteImaAdpcmWav(const std::vector<int16_t>& interleaved, uint32_t channels, uint32_t rate,
                      uint32_t samples_per_block, std::string* wav);

}  // namespace mkdata
