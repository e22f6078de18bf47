// Result codes of the sound library's calls that return int32_t: 0 is
// success, a failure is one of the negative codes below. (Calls that return
// an index, a channel or a level keep their own "none" value; the sound
// layer's HRESULTs are platform::audio's.)
#pragma once

#include <cstdint>

namespace hvsl {

constexpr int32_t kHvslOk = 0;
// The device has no sound layer yet (Initialize has not succeeded).
constexpr int32_t kHvslNotInitialized = -1;
// Already initialized, or every player slot of the device is taken.
constexpr int32_t kHvslInUse = -2;
// The object (voice, track set, file) is not created or not open.
constexpr int32_t kHvslNotOpen = -3;
// Something it needs is missing or used up: the device or its sound layer,
// a free voice, the file system.
constexpr int32_t kHvslNoResource = -4;
// A null pointer, a value out of range, an unknown or unbound id.
constexpr int32_t kHvslInvalidArgument = -5;
// The handle names no live request.
constexpr int32_t kHvslInvalidHandle = -6;
// Every request of the kind is in use.
constexpr int32_t kHvslNoFreeRequest = -7;
// The file is already open.
constexpr int32_t kHvslAlreadyOpen = -8;
// The file does not open.
constexpr int32_t kHvslOpenFailed = -9;
// A file-system call failed or a read came short.
constexpr int32_t kHvslFileError = -10;

// The code's name without the k ("HvslInvalidArgument"), or null for a
// value that is no code of the library.
const char* HvslResultName(int32_t code);

}  // namespace hvsl
