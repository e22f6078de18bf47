// Little- and big-endian field writers for the sample-data writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace mkdata {

// Appends the lowest byte first: 0x11223344 becomes 44 33 22 11.
inline void PutLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
inline void PutBe32(std::string& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}
// Overwrites four bytes that are already there (std::out_of_range past the
// end).
inline void SetLe32(std::string& out, size_t at, uint32_t v) {
  // The shifts fix the byte order whatever the host's own order is.
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
  // Comparing the remaining room, instead of at + 4 with the size, cannot wrap for a huge offset.
  if (at > out.size() || out.size() - at < 4) throw std::out_of_range("SetLe32 past the end");
  // Replaces four bytes with four, so the length and every offset already recorded stay valid.
  out.replace(at, 4, bytes, 4);
}
inline void SetBe32(std::string& out, size_t at, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
  // Checked before the write, so a throw leaves the string untouched.
  if (at > out.size() || out.size() - at < 4) throw std::out_of_range("SetBe32 past the end");
  out.replace(at, 4, bytes, 4);
}
inline std::string Le32Bytes(uint32_t v) {
  std::string s;
  PutLe32(s, v);
  return s;
}
inline std::string Be32Bytes(uint32_t v) {
  std::string s;
  PutBe32(s, v);
  return s;
}

}  // namespace mkdata
