// Little-endian f32 fields and cutting a file short, for the animation
// writers.
#pragma once

#include <cstring>
#include <optional>
#include <string>

#include "tools/mkdata/writers/byte_writer.h"

namespace mkdata {

inline void PutF32(std::string& out, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  PutLe32(out, bits);
}

inline void TruncateAt(std::string& out, const std::optional<size_t>& at) {
  if (at && *at < out.size()) out.resize(*at);
}

}  // namespace mkdata
