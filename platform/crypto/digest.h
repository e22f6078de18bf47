// SHA-1 and HMAC-SHA1 (RFC 2104) over OpenSSL, and a constant-time compare.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::crypto {

constexpr std::size_t kSha1Size = 20;

// False when the library fails (the result is then unset).
bool Sha1(const void* data, std::size_t length, uint8_t out[kSha1Size]);
bool HmacSha1(const void* key, std::size_t key_length, const void* data, std::size_t length, uint8_t out[kSha1Size]);
// True when the n bytes are equal; the time taken does not depend on where they differ.
bool ConstantTimeEqual(const void* a, const void* b, std::size_t n);
// Overwrites memory in a way the compiler keeps.
void Wipe(void* data, std::size_t length);

}  // namespace platform::crypto
