// The IMA ADPCM decoder on arbitrary layouts. Input: channels (1 byte),
// samples per block (2 bytes), sample count (2 bytes), then the block bytes.
// The blocks and the output are allocated exactly as large as the layout
// and the count need, so a read or write past either is caught.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sound/hvsl/ima_adpcm.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

std::string Seed(uint8_t channels, uint16_t spb, uint16_t count, const std::string& blocks) {
  std::string s;
  s.push_back(static_cast<char>(channels));
  s.push_back(static_cast<char>(spb & 0xFF));
  s.push_back(static_cast<char>(spb >> 8));
  s.push_back(static_cast<char>(count & 0xFF));
  s.push_back(static_cast<char>(count >> 8));
  return s + blocks;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  return {
      Seed(1, 9, 9, std::string(8, '\x77')),
      Seed(2, 9, 20, std::string(48, '\x3C')),
      Seed(7, 17, 40, std::string(7 * 12 * 3, '\x19')),
      Seed(1, 5, 7, std::string("\x00\x80\x59\x00\xFF\xFF\x10\x80\x60\x00\x01\x02", 12)),  // index above 88
      Seed(3, 3, 4, std::string(30, '\x01')),  // words that do not fill a block
      Seed(1, 1, 3, std::string(12, '\x02')),  // header-only blocks
      Seed(2, 8, 4, std::string(40, '\x01')),  // even samples per block
      Seed(0, 9, 4, std::string(40, '\x01')),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint32_t channels = data[0] & 7;  // 0..7, 0 refused
  const uint32_t spb = static_cast<uint32_t>(data[1] | (data[2] << 8));
  const uint32_t count = static_cast<uint32_t>(data[3] | (data[4] << 8));
  if (spb == 0 || count == 0 || channels == 0) {
    int16_t out = 0;
    uint8_t block = 0;
    hvsl::DecodeImaAdpcm(channels, count, spb, &block, &out);
    return 0;
  }
  const uint32_t blocks = (count + spb - 1) / spb;
  const size_t layout = static_cast<size_t>(blocks) * hvsl::ImaBlockBytes(channels, spb);
  if (layout > (1u << 22)) return 0;
  auto in = std::make_unique<uint8_t[]>(layout);
  const size_t given = std::min(layout, size - 5);
  std::memcpy(in.get(), data + 5, given);
  std::memset(in.get() + given, 0, layout - given);
  auto out = std::make_unique<int16_t[]>(static_cast<size_t>(count) * channels);
  const int32_t r = hvsl::DecodeImaAdpcm(channels, count, spb, in.get(), out.get());
  // Refused only for an even samples per block or several channels without
  // whole words.
  const bool valid = (spb & 1) != 0 && (channels == 1 || (spb - 1) % 8 == 0);
  if (r != (valid ? 1 : 0)) __builtin_trap();
  return 0;
}
