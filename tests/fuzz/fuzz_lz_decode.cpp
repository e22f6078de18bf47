// The packed-resource decoder against the reference decoder. The first byte
// picks the mode: even decodes the rest as a packed resource into
// min(unpacked size, 1 MiB) bytes (status, count and bytes must match the
// reference, nothing written past the capacity); odd packs the rest with
// the sample-data packer and decodes it back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/resources/resource_lz.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/reference_decoders.h"
#include "tools/mkdata/writers/lz_packer.h"

namespace {

std::string Packed(uint32_t unpacked, const std::string& stream) {
  std::string s(8, '\0');
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(unpacked >> (8 * i)));
  s.append(4, '\0');
  return std::string(1, '\0') + s + stream;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  return {
      std::string(),
      Packed(0, std::string(1, '\0')),
      Packed(4, std::string("\x01X\x80\x00\x00", 5)),
      Packed(16387, std::string("\x7F\xFF\x00\x00", 4)),
      Packed(21, std::string("\x03"
                             "abc\xF8\x02\x00",
                             7)),
      Packed(100, std::string("\x7F\xFF\x00\x00", 4)),
      Packed(3, std::string("\x80\x00\x00", 3)),
      std::string("\x01") + "round trip round trip round trip aaaaaaaaaaaaaaaaaaaaaa",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* body = data + 1;
  const size_t body_size = size - 1;
  if ((data[0] & 1) == 0) {
    const size_t capacity = body_size >= 16 ? std::min<size_t>(PackedResourceUnpackedSize(body), size_t{1} << 20) : 64;
    // Reused across runs; only the guard bytes after the capacity are reset.
    static std::vector<uint8_t> out((size_t{1} << 20) + 64);
    static std::vector<uint8_t> ref((size_t{1} << 20) + 64);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(capacity),
              out.begin() + static_cast<std::ptrdiff_t>(capacity) + 64, 0xCD);
    const LzResult a = DecodeResourceLz(body, body_size, out.data(), capacity);
    const LzResult b = orvex::test::ReferenceDecodeLz(body, body_size, ref.data(), capacity);
    FUZZ_CHECK(a.status == b.status);
    FUZZ_CHECK(a.produced == b.produced && a.produced <= capacity);
    FUZZ_CHECK(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(a.produced), ref.begin()));
    FUZZ_CHECK(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(capacity),
                           out.begin() + static_cast<std::ptrdiff_t>(capacity) + 64,
                           [](uint8_t v) { return v == 0xCD; }));
    return 0;
  }
  const std::string input(reinterpret_cast<const char*>(body), body_size);
  std::string packed;
  FUZZ_CHECK(mkdata::PackResourceLz(input, &packed));
  FUZZ_CHECK(packed.size() <= mkdata::LzPackedBound(input.size()));
  std::string back(input.size(), '\0');
  const LzResult r = DecodeResourceLz(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                                      reinterpret_cast<uint8_t*>(back.data()), back.size());
  FUZZ_CHECK(r.status == LzStatus::kOk && r.produced == input.size());
  FUZZ_CHECK(back == input);
  return 0;
}
