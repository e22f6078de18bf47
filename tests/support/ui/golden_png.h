// The pictures kept beside the goldens' pins, written as small as a
// lossless PNG gets them cheaply: an 8-bit palette when the frame has at
// most 256 colours (rows unfiltered), else RGB (each row's filter chosen by
// libpng); the strongest compression, no time chunk (equal frames give
// equal files).
// Alpha is dropped: a pin covers the colour planes only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvex::test {

// `frame`: w x h pixels 0xAARRGGBB, rows packed. False, with *error set,
// when the file cannot be written.
bool WriteGoldenPng(const std::string& path, const std::vector<uint32_t>& frame, int w, int h, std::string* error);

}  // namespace orvex::test
