// Bytes from the kernel's random source.
#pragma once

#include <cstddef>

namespace platform::crypto {

// False when the kernel cannot give the bytes.
bool FillRandom(void* buffer, std::size_t length);
// The same source for small, frequent draws (nonces): bytes come from a
// per-thread buffer that is refilled from the kernel in batches and dropped
// in a forked child, so parent and child never hand out the same bytes.
bool FillRandomBatched(void* buffer, std::size_t length);

}  // namespace platform::crypto
