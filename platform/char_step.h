// Character steps for scanning path texts: never split a character, and
// never take a trailing byte for a separator, a colon or a terminator.
#pragma once

#include <cstddef>

namespace platform {

enum class CharStep {
  kUtf8,   // the system's path encoding: a lead byte 0xC2..0xF4 and its continuation bytes
  kCp932,  // double-byte Shift-JIS: a lead byte 0x81..0x9F or 0xE0..0xFC and the next byte
};

// Bytes of the character starting at `p` (1 for an invalid byte; 0 at the
// terminating zero). Never looks past a zero byte.
inline std::size_t CharLength(const char* p, CharStep step) {
  const auto c = static_cast<unsigned char>(p[0]);
  if (c == 0) return 0;
  if (step == CharStep::kCp932) {
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return (lead && p[1] != 0) ? 2 : 1;
  }
  std::size_t extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto t = static_cast<unsigned char>(p[i]);
    if (t < 0x80 || t > 0xBF) return 1;
  }
  return 1 + extra;
}

}  // namespace platform
