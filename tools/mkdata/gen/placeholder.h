// Placeholder resources: what the sample tree stores for a resource id until
// a later kind writes the real thing. Unpacked, a placeholder is a 32-byte
// head ("SAMPLE-RESOURCE\0", then u32 id, u32 kind, u32 payload length,
// u32 0, little-endian) and a payload of 4..256 KiB derived from the id:
// image-like pixels (kind 1) or text-like CP932 bytes (kind 2).
#pragma once

#include <cstdint>
#include <string>

namespace mkdata {

inline constexpr uint32_t kPlaceholderImageLike = 1;
inline constexpr uint32_t kPlaceholderTextLike = 2;
inline constexpr size_t kPlaceholderHeadSize = 32;

uint32_t PlaceholderKind(uint32_t id);
uint32_t PlaceholderPayloadSize(uint32_t id);
std::string PlaceholderResource(uint32_t id);

}  // namespace mkdata
