// Ogg Vorbis streams from PCM, for fixtures and sample data: VBR at a given
// quality, a fixed serial number and the given comments, so the same input
// always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkdata {

struct VorbisOptions {
  float quality = 0.4f;  // -0.1 .. 1.0
  int serial = 0x4F52;
  std::vector<std::string> comments;  // "TITLE=...", "LOOP=44100", ...
};

// Interleaved 16-bit PCM of 1..6 channels; false when libvorbisenc refuses.
bool EncodeVorbis(const std::vector<int16_t>& interleaved, uint32_t channels, uint32_t rate,
                  const VorbisOptions& options, std::string* ogg);

}  // namespace mkdata
