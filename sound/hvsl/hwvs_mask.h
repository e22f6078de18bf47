// The mask over the first 256 bytes of the Ogg data in an HWVS stream. One
// definition for the loader and the writer: changing it breaks every stream
// already written.
#pragma once

#include <array>
#include <cstdint>

namespace hvsl {

inline constexpr std::array<uint8_t, 256> MakeHwvsMask() {
  std::array<uint8_t, 256> mask{};
  for (uint32_t i = 0; i < 256; ++i) mask[i] = static_cast<uint8_t>((i * 167u + 0x3Du) ^ (i >> 4));
  return mask;
}

inline constexpr std::array<uint8_t, 256> kHwvsMask = MakeHwvsMask();

// XORs the mask into bytes that lie at Ogg offsets position.. (only those
// below 256 change).
inline void ApplyHwvsMask(uint8_t* bytes, uint64_t count, uint64_t position) {
  for (uint64_t i = 0; i < count && position + i < 256; ++i) bytes[i] ^= kHwvsMask[position + i];
}

}  // namespace hvsl
