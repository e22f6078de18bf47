/*
 * Derives a resource's kind, size and content from its id, so a given id yields the same bytes on
 * each run. PlaceholderResource writes the head from the first two, then a payload of that size.
 */
#include "tools/mkdata/gen/placeholder.h"

#include "tools/mkdata/gen/corpus_image.h"
#include "tools/mkdata/gen/corpus_text.h"
#include "tools/mkdata/gen/det_random.h"
#include "tools/mkdata/writers/byte_writer.h"

namespace mkdata {

uint32_t PlaceholderKind(uint32_t id) { return id % 3 == 2 ? kPlaceholderTextLike : kPlaceholderImageLike; }

uint32_t PlaceholderPayloadSize(uint32_t id) {
  // Skewed toward the small end: 4 KiB + 252 KiB * r^2.
  DetRandom rng(0x5A3D1E00u + id);
  const uint64_t r = rng.Below(1025);
  // The product passes 32 bits, hence uint64_t. With r = 512 the result is 4096 + 64512 = 68608.
  return static_cast<uint32_t>(4096 + (uint64_t{252 * 1024} * r * r) / (1024 * 1024));
}

std::string PlaceholderResource(uint32_t id) {
  const uint32_t kind = PlaceholderKind(id);
  const uint32_t size = PlaceholderPayloadSize(id);
  std::string out("SAMPLE-RESOURCE", 15);
  out.push_back('\0');
  PutLe32(out, id);
  PutLe32(out, kind);
  PutLe32(out, size);
  PutLe32(out, 0);
  if (kind == kPlaceholderImageLike) {
    constexpr int kWidth = 128;
    const int rows = static_cast<int>((size / 4 + kWidth - 1) / kWidth);
    std::string pixels = MakeImageCorpus(kWidth, rows, id);
    // Rows are whole, so the pixels are cut or zero-padded to the length the head states.
    pixels.resize(size);
    out += pixels;
  } else {
    out += MakeTextCorpus(size, id);
  }
  return out;
}

}  // namespace mkdata
