// Small helpers the screens share.
#pragma once

#include <cstdint>

// The z key of an offset within a layer: (layer << 16) + offset + 1.
constexpr uint32_t MakeZKey(uint32_t layer, uint32_t offset) { return (layer << 16) + offset + 1u; }
