// Writes texture containers ("HVTX"): header, offset table (each image's
// offset from the container start), then the images with their 8-byte
// headers (and the 12 zero bytes of the extension in a "0600" container
// when the image's extension word has its top nibble set).
//
// The raw overrides build malformed containers in code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mkdata {

struct HvtxImage {
  int width = 0;  // powers of two, 1..32768
  int height = 0;
  std::vector<uint32_t> pixels;  // width x height words 0xAARRGGBB, rows top to bottom
  uint8_t format = 0x10;
  uint8_t byte1 = 1;
  uint8_t byte3 = 0;
  uint32_t extension_word = 0;
};

struct HvtxOptions {
  std::string version = "0500";         // any 4 bytes are written as given
  std::optional<uint32_t> header_size;  // default 20 ("0200".."0400") or 28; larger pads with zeros,
                                        // smaller is written into the field only
  uint32_t word8 = 0;
  uint32_t extension[2] = {0, 0};     // written for "0500" and "0600"
  std::optional<std::string> magic;   // 4 bytes instead of "HVTX"
  std::optional<size_t> truncate_at;  // cut the container after N bytes
};

// Empty for a side that is not a power of two or above 32768, or a pixel
// count that does not match the size.
std::optional<std::string> WriteTextureContainer(const std::vector<HvtxImage>& images, const HvtxOptions& options = {});

// log2 of a power of two 1..32768, or -1.
int Log2Side(int side);

}  // namespace mkdata
