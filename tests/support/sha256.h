// SHA-256 of a byte string, as lowercase hex: checks generated images
// against published digests (an empty string if the digest fails).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvex::test {

std::string Sha256Hex(const void* data, std::size_t size);
inline std::string Sha256Hex(std::string_view bytes) { return Sha256Hex(bytes.data(), bytes.size()); }

}  // namespace orvex::test
