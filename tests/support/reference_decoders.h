// Plain, obviously correct decoders of the two packed formats, one token
// (or one bit) at a time, with the same statuses as the program's
// decoders. Tests and fuzz targets compare the fast decoders against them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/resources/resource_lz.h"
#include "foundation/lw2_codec.h"

namespace orvex::test {

LzResult ReferenceDecodeLz(const uint8_t* packed, size_t packed_size, uint8_t* dest, size_t capacity);

Lw2Result ReferenceLw2Unpack(const uint8_t* packed, size_t packed_size, const uint8_t* alphabet, uint8_t* out,
                             size_t unpacked_size);

}  // namespace orvex::test
