// Bytes from the kernel's random source.
#pragma once

#include <cstddef>

namespace platform::crypto {

// False when the kernel cannot give the bytes.
bool FillRandom(void* buffer, std::size_t length);

}  // namespace platform::crypto
