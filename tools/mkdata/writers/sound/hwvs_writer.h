// Wraps an Ogg Vorbis stream in the 32-byte HWVS header (data size, loop
// start, channel mask, flags) and masks its first 256 bytes. Options write
// malformed headers for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mkdata {

struct HwvsOptions {
  uint32_t loopStart = 0;
  uint32_t channelMask = 0;
  bool noLoop = false;
  std::optional<uint32_t> dataSize;  // raw override of the header's size
  std::string magic = "HWVS";
};

std::string WrapHwvs(const std::string& ogg, const HwvsOptions& options);

}  // namespace mkdata
