/*
 * Assembles a texture container in memory after checking every image, so a refusal never yields
 * partial output. The header comes first, then a zeroed offset table, whose slots are filled in as
 * each image is appended and its position becomes known. The final cut may therefore leave offsets
 * that point past the end.
 */
#include "tools/mkdata/writers/hvtx_writer.h"

#include "tools/mkdata/writers/byte_writer.h"

namespace mkdata {

// Tries each exponent, so zero, negative and non-power sides all fall through to -1. The result
// fits in four bits.
int Log2Side(int side) {
  for (int k = 0; k <= 15; ++k) {
    if (side == (1 << k)) return k;
  }
  return -1;
}

std::optional<std::string> WriteTextureContainer(const std::vector<HvtxImage>& images, const HvtxOptions& options) {
  for (const HvtxImage& image : images) {
    if (Log2Side(image.width) < 0 || Log2Side(image.height) < 0) return std::nullopt;
    if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
      return std::nullopt;
    }
  }
  const bool extended = options.version == "0500" || options.version == "0600";
  const uint32_t natural = extended ? 28 : 20;
  const uint32_t header_size = options.header_size.value_or(natural);
  std::string out = options.magic.value_or("HVTX").substr(0, 4);
  out.resize(4, '\0');
  std::string version = options.version.substr(0, 4);
  version.resize(4, '\0');
  out += version;
  PutLe32(out, options.word8);
  PutLe32(out, header_size);
  PutLe32(out, static_cast<uint32_t>(images.size()));
  if (extended) {
    PutLe32(out, options.extension[0]);
    PutLe32(out, options.extension[1]);
  }
  // Only a larger header moves the table: 64 puts it at byte 64, while 8 in a "0500" container
  // leaves it at 28.
  if (header_size > out.size()) out.resize(header_size, '\0');
  const size_t table = out.size();
  out.resize(table + 4 * images.size(), '\0');
  for (size_t i = 0; i < images.size(); ++i) {
    const HvtxImage& image = images[i];
    SetLe32(out, table + 4 * i, static_cast<uint32_t>(out.size()));
    out.push_back(static_cast<char>(image.format));
    out.push_back(static_cast<char>(image.byte1));
    // Width exponent in the low nibble, height in the high one: 8 x 4 gives 0x23.
    out.push_back(static_cast<char>(Log2Side(image.width) | (Log2Side(image.height) << 4)));
    out.push_back(static_cast<char>(image.byte3));
    PutLe32(out, image.extension_word);
    if (options.version == "0600" && (image.extension_word >> 28) != 0) out.append(12, '\0');
    const size_t at = out.size();
    out.resize(at + 4 * image.pixels.size());
    // Taken after the resize, which may move the buffer; nothing may grow the string while dst is
    // in use.
    char* dst = out.data() + at;
    for (uint32_t px : image.pixels) {
      dst[0] = static_cast<char>(px);
      dst[1] = static_cast<char>(px >> 8);
      dst[2] = static_cast<char>(px >> 16);
      dst[3] = static_cast<char>(px >> 24);
      dst += 4;
    }
  }
  if (options.truncate_at && *options.truncate_at < out.size()) out.resize(*options.truncate_at);
  return out;
}

}  // namespace mkdata
