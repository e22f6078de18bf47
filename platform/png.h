// PNG files of 32-bit pictures (pixels 0xAARRGGBB, bytes B, G, R, A in
// memory): written as RGB (alpha dropped) or RGBA with fixed compression
// and filters and no time chunk, so equal pixels give equal files; read
// back for tests and tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class PngAlpha { kDrop, kKeep };

// Writes width x height pixels whose rows lie pitch_px pixels apart. False,
// with *error set when given, when the file cannot be written or the sizes
// are not positive.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int pitch_px, PngAlpha alpha,
              std::string* error = nullptr);

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // rows packed; alpha 0xFF for RGB files
};

// Reads any PNG libpng understands, converted to 8-bit RGBA. False, with
// *error set when given, for a missing or malformed file.
bool ReadPng(const std::string& path, PngImage* image, std::string* error = nullptr);

}  // namespace platform
