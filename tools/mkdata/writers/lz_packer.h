// The LZ packer for packed resources (the program itself only decodes):
// a hash-chain match finder over the 2048-byte window with one-step lazy
// matching, fills for runs of four or more equal bytes, literal runs of up
// to 63 bytes and matches of 3 to 18 bytes. The 16-byte header is zero but
// for the unpacked size at byte 8; the stream ends with a zero token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mkdata {

// Largest output for n input bytes.
constexpr size_t LzPackedBound(size_t n) { return 16 + n + (n + 62) / 63 + 1; }

// False (out untouched) for input of 2^31 bytes or more.
bool PackResourceLz(std::string_view data, std::string* out);

}  // namespace mkdata
