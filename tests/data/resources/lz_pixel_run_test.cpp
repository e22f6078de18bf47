// Runs of back-references from 4 bytes back (one repeated pixel), which the
// decoder carries in a register and takes eight full-length tokens at a
// time: every length of run, every phase, every place the input or the
// output can end, against the reference decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/resources/resource_lz.h"
#include "tests/support/reference_decoders.h"
#include "tools/mkdata/gen/det_random.h"
#include "tools/mkdata/writers/byte_writer.h"

namespace {

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xCD;

std::string Ref(size_t length, size_t distance) {
  std::string s;
  s.push_back(static_cast<char>(0x80 | ((length - 3) << 3) | ((distance - 1) >> 8)));
  s.push_back(static_cast<char>((distance - 1) & 0xFF));
  return s;
}

// A pixel as a literal run, then `full` references of 18 bytes from 4 back
// with `odd` shorter ones among them (which shift the pattern's phase), then
// a reference from further back and literals, so the run is left both ways.
std::string PixelRunStream(mkdata::DetRandom& rng, int full, int odd, size_t* produced) {
  std::string s = "\x04RGBA";
  *produced = 4;
  std::vector<int> lengths(static_cast<size_t>(full), 18);
  for (int i = 0; i < odd; ++i) {
    lengths.insert(lengths.begin() + rng.Below(static_cast<uint32_t>(lengths.size() + 1)), rng.Range(3, 17));
  }
  for (int length : lengths) {
    s += Ref(static_cast<size_t>(length), 4);
    *produced += static_cast<size_t>(length);
  }
  s += Ref(18, std::min<size_t>(*produced, 37));
  s += "\x03xyz";
  s += Ref(5, 4);
  *produced += 18 + 3 + 5;
  // Input after the run, so that all of it is decoded by the fast loop.
  for (int run = 0; run < 2; ++run) {
    s.push_back(63);
    for (int i = 0; i < 63; ++i) s.push_back(static_cast<char>(rng.Byte()));
  }
  *produced += 2 * 63;
  return s;
}

struct Outcome {
  LzResult result;
  std::string bytes;
  bool guard_intact;
};

template <typename Decoder>
Outcome DecodeInto(Decoder decode, const std::string& packed, size_t capacity) {
  std::string dest(capacity + kGuard, static_cast<char>(kGuardByte));
  auto* out = reinterpret_cast<uint8_t*>(dest.data());
  const LzResult r = decode(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), out, capacity);
  bool intact = true;
  for (size_t i = capacity; i < dest.size(); ++i) intact = intact && static_cast<uint8_t>(dest[i]) == kGuardByte;
  return {r, dest.substr(0, r.produced), intact};
}

void ExpectSameAsReference(const std::string& packed, size_t capacity, const std::string& what) {
  const Outcome a = DecodeInto(DecodeResourceLz, packed, capacity);
  const Outcome b = DecodeInto(orvex::test::ReferenceDecodeLz, packed, capacity);
  ASSERT_EQ(b.result.status, a.result.status) << what;
  ASSERT_EQ(b.result.produced, a.result.produced) << what;
  ASSERT_EQ(b.bytes, a.bytes) << what;
  ASSERT_TRUE(a.guard_intact) << what;
}

TEST(LzPixelRunTest, RunsOfEveryLengthAndPhaseMatchTheReference) {
  mkdata::DetRandom rng(0x5eed);
  for (int full = 0; full <= 40; ++full) {
    for (int odd : {0, 1, 3}) {
      size_t produced = 0;
      const std::string stream = PixelRunStream(rng, full, odd, &produced) + std::string(1, '\0');
      std::string packed(16, '\0');
      mkdata::SetLe32(packed, 8, static_cast<uint32_t>(produced));
      packed += stream;
      const std::string what = "full " + std::to_string(full) + " odd " + std::to_string(odd);
      ExpectSameAsReference(packed, produced, what);
      const Outcome whole = DecodeInto(DecodeResourceLz, packed, produced);
      ASSERT_EQ(LzStatus::kOk, whole.result.status) << what;
      // Four bytes of one pixel repeated through the run.
      for (size_t i = 4; i < produced - 26 - 2 * 63; ++i)
        ASSERT_EQ(whole.bytes[i], whole.bytes[i - 4]) << what << " at " << i;
    }
  }
}

TEST(LzPixelRunTest, EveryEndOfInputOrOutputInsideARunMatchesTheReference) {
  mkdata::DetRandom rng(0xface);
  size_t produced = 0;
  const std::string stream = PixelRunStream(rng, 24, 2, &produced) + std::string(1, '\0');
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    // The input cut short, with the header's size and a capacity of it.
    std::string packed(16, '\0');
    mkdata::SetLe32(packed, 8, static_cast<uint32_t>(produced));
    packed += stream.substr(0, cut);
    ExpectSameAsReference(packed, produced, "cut " + std::to_string(cut));
  }
  for (size_t size = 0; size <= produced + 20; ++size) {
    // The whole input with a smaller or larger unpacked size.
    std::string packed(16, '\0');
    mkdata::SetLe32(packed, 8, static_cast<uint32_t>(size));
    packed += stream;
    ExpectSameAsReference(packed, size, "size " + std::to_string(size));
  }
}

}  // namespace
