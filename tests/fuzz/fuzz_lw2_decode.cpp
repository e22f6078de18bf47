// LW2 images through CLw2MemFile against the bit-at-a-time reference
// decoder. The first byte picks the mode: even opens the rest as an image
// (attached) and reads the first entry, whose result and bytes must match
// the reference with the same clamping; odd packs the rest into a
// container with the sample-data packer and reads it back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/lw2_codec.h"
#include "foundation/lw2_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/reference_decoders.h"
#include "tools/mkdata/writers/lw2_packer.h"

namespace {

// Even inputs test the reader on images that may be broken: ReferenceRead predicts the return
// value and the bytes of the first entry, and guard bytes behind the buffer show overruns. Odd
// inputs test packer and reader together, since whatever is packed must come back unchanged. The
// even path gives up early when the image does not open or its first entry is empty or larger than
// kMaxEntry.
constexpr size_t kMaxEntry = size_t{1} << 20;

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

std::string Be32Bytes(uint32_t v) {
  std::string s;
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

// The leading zero byte selects the even mode and is not part of the image. The data offset is
// therefore 16 + 256 + 12 = 284, counted from the byte after it.
std::string Image(uint32_t stored, uint32_t unpacked, const std::string& data) {
  std::string s(16, '\0');
  for (int v = 0; v < 256; ++v) s.push_back(static_cast<char>((v + 'x') & 0xFF));
  s += Be32Bytes(stored) + Be32Bytes(unpacked) + Be32Bytes(284);
  return std::string(1, '\0') + s + data;
}

// What the program must produce for the first entry, by the reference.
int ReferenceRead(const uint8_t* image, size_t size, std::vector<uint8_t>* out) {
  // These fields end at byte 284, so the image must be at least that long.
  const uint32_t stored = Be32(image + 272);
  const uint32_t unpacked = Be32(image + 276);
  uint32_t offset = Be32(image + 280);
  if (offset & 0x80000000u) offset = 0;
  // An offset past the end leaves nothing available: offset 400 in 300 bytes gives at = 300 and
  // available = 0.
  const size_t at = std::min<size_t>(offset, size);
  const size_t available = size - at;
  // Bytes that a short entry does not produce stay zero here. The caller compares the whole entry,
  // so the reader must leave zeros there too.
  out->assign(unpacked, 0);
  size_t produced;
  // Equal sizes mean the entry is stored raw, without decoding.
  if (stored == unpacked) {
    produced = std::min<size_t>(unpacked, available);
    std::copy(image + at, image + at + produced, out->begin());
  } else {
    produced = orvex::test::ReferenceLw2Unpack(image + at, std::min<size_t>(stored, available), image + 16, out->data(),
                                               unpacked)
                   .produced;
  }
  // An incomplete entry returns 0, although the bytes it did produce are still compared.
  return produced == unpacked ? static_cast<int>(unpacked) : 0;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  return {
      std::string(),
      std::string(1, '\0') + std::string(272, '\0'),
      Image(3, 9, std::string("\x3F\x80\xEC", 3)),
      Image(5, 5, std::string("\x3F\x80\xEC\x00\x11", 5)),
      Image(3, 4, std::string("\x3F\x80\xEC", 3)),
      Image(6, 9, std::string("\x3F\xFF\xFF\xFF\xFF\xE0", 6)),
      std::string("\x01") + "round trip round trip round trip aaaaaaaaaaaaaaaaaaaaaa",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* body = data + 1;
  const size_t body_size = size - 1;
  if ((data[0] & 1) == 0) {
    CLw2MemFile file;
    const int open = file.Open(nullptr, body, static_cast<uint32_t>(body_size), false);
    FUZZ_CHECK(open == (Lw2EntryCount(body, body_size) >= 1 ? 1 : 0));
    if (!open) return 0;
    const int entry = file.GetFirstEntrySize();
    // The size comes from the input, so it is limited before it decides an allocation.
    if (entry <= 0 || static_cast<size_t>(entry) > kMaxEntry) return 0;
    std::vector<uint8_t> out(static_cast<size_t>(entry) + 64, 0xCD);
    const int got = file.ReadEntry(out.data());
    std::vector<uint8_t> ref;
    const int want = ReferenceRead(body, body_size, &ref);
    FUZZ_CHECK(got == want);
    FUZZ_CHECK(std::equal(ref.begin(), ref.end(), out.begin()));
    FUZZ_CHECK(std::all_of(out.begin() + entry, out.end(), [](uint8_t v) { return v == 0xCD; }));
    return 0;
  }
  // An input of one odd byte makes this an empty entry, for which size and read result must both
  // be 0.
  const std::string input(reinterpret_cast<const char*>(body), body_size);
  const std::string image = mkdata::WriteLw2Container({input});
  CLw2MemFile file;
  FUZZ_CHECK(file.Open(nullptr, image.data(), static_cast<uint32_t>(image.size()), false) == 1);
  FUZZ_CHECK(file.GetFirstEntrySize() == static_cast<int>(input.size()));
  std::string back(input.size(), '\0');
  FUZZ_CHECK(file.ReadEntry(back.data()) == static_cast<int>(input.size()));
  FUZZ_CHECK(back == input);
  return 0;
}
