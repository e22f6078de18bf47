// Little- and big-endian field writers for the sample-data writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mkdata {

inline void PutLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
inline void PutBe32(std::string& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}
inline void SetLe32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
inline void SetBe32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * (3 - i)));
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
