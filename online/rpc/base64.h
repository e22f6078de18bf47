// Base64 (RFC 4648, standard alphabet, padded). Encoding writes no line
// breaks; decoding skips ASCII whitespace anywhere and refuses every other
// byte outside the alphabet, padding that is not at the end, a length that
// is not a multiple of four, and non-zero bits left over by the padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace online::rpc {

std::string Base64Encode(const void* data, std::size_t size);
// Appends the decoded bytes to *out; false (and *out as it was) on bad input.
bool Base64Decode(std::string_view text, std::vector<uint8_t>* out);

}  // namespace online::rpc
