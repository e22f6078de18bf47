/*
 * Checks the resource LZ decoder and the packer that feeds it. Hand-built streams pin down what
 * the tokens decode to and which status and byte count malformed input ends with. Random, damaged
 * and row-shaped streams are decoded a second time by a reference decoder, and status, count and
 * bytes must agree. Packed puts the 16-byte header before a token stream, and Dest holds the
 * output with guard bytes behind it that show a write past the capacity. The packer tests go the
 * other way: pack, walk the tokens for legality, decode, and compare with the input.
 */
#include "data/resources/resource_lz.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/reference_decoders.h"
#include "tools/mkdata/gen/corpus_image.h"
#include "tools/mkdata/gen/corpus_text.h"
#include "tools/mkdata/gen/det_random.h"
#include "tools/mkdata/writers/byte_writer.h"
#include "tools/mkdata/writers/lz_packer.h"

namespace {

constexpr size_t kGuard = 64;
// Fills the output area as well as the guard, so a byte the decoder never touched can be told from
// a decoded one.
constexpr uint8_t kGuardByte = 0xCD;

// Header layout: bytes 0 to 7 filler, 8 to 11 the unpacked size in little-endian order, 12 to 15
// filler, then tokens from offset 16. Tests that patch or cut packed data count on these offsets.
std::string Packed(uint32_t unpacked, const std::string& stream, char header_fill = '\0') {
  std::string s(8, header_fill);
  mkdata::PutLe32(s, unpacked);
  s.append(4, header_fill);
  return s + stream;
}

std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// A destination of `capacity` bytes followed by guard bytes that must stay.
struct Dest {
  // The parameter hides the member of the same name, so `bytes` is sized from the argument and
  // doesn't depend on the order of the members.
  explicit Dest(size_t capacity) : capacity(capacity), bytes(capacity + kGuard, static_cast<char>(kGuardByte)) {}
  uint8_t* data() { return reinterpret_cast<uint8_t*>(bytes.data()); }
  std::string Output(size_t n) const { return bytes.substr(0, n); }
  bool GuardIntact() const {
    for (size_t i = capacity; i < bytes.size(); ++i) {
      if (static_cast<uint8_t>(bytes[i]) != kGuardByte) return false;
    }
    return true;
  }
  size_t capacity;
  std::string bytes;
};

// Passes the capacity without the guard, so the decoder is not told of the extra 64 bytes and a
// write there counts as an error.
LzResult Decode(const std::string& packed, Dest& dest) {
  return DecodeResourceLz(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), dest.data(), dest.capacity);
}

TEST(LzDecodeTest, TokenTable) {
  std::string prefix2048;
  // i * 7 alone repeats every 256 bytes. Adding i / 256 makes each page differ (byte 0 is 0, byte
  // 256 is 1), so a copy from a distance wrong by a multiple of 256 shows up.
  for (int i = 0; i < 2048; ++i) prefix2048.push_back(static_cast<char>(i * 7 + i / 256));
  std::string literals2048;
  // A literal run holds at most 63 bytes, so the prefix becomes 32 runs of 63 and a last one of
  // 32.
  for (size_t at = 0; at < prefix2048.size(); at += 63) {
    const size_t n = std::min<size_t>(63, prefix2048.size() - at);
    literals2048.push_back(static_cast<char>(n));
    literals2048 += prefix2048.substr(at, n);
  }
  std::string sixty_three;
  for (int i = 0; i < 63; ++i) sixty_three.push_back(static_cast<char>('a' + i % 26));

  struct Case {
    const char* name;
    uint32_t unpacked;
    std::string stream;
    std::string expected;
  };
  // Tokens at the ends of their ranges. 0xFF 0xFF is a match of 15 + 3 = 18 bytes from 0x7FF + 1 =
  // 2048 back; 0x7F 0xFF is a fill of 0x3FFF + 4 = 16387 bytes. In the period 3 case the match is
  // longer than its distance, so it has to read bytes it has just written.
  const Case cases[] = {
      {"end only", 0, Bytes({0x00}), ""},
      {"literal then distance 1", 4, Bytes({0x01, 'X', 0x80, 0x00, 0x00}), "XXXX"},
      {"18 bytes from 2048 back", 2048 + 18, literals2048 + Bytes({0xFF, 0xFF, 0x00}),
       prefix2048 + prefix2048.substr(0, 18)},
      {"shortest fill", 4, Bytes({0x40, 0x00, 0x41, 0x00}), "AAAA"},
      {"longest fill", 16387, Bytes({0x7F, 0xFF, 0x00, 0x00}), std::string(16387, '\0')},
      {"63 literals", 63, Bytes({0x3F}) + sixty_three + Bytes({0x00}), sixty_three},
      {"period 3", 3 + 18, Bytes({0x03, 'a', 'b', 'c', 0xF8 | 0, 0x02, 0x00}), "abcabcabcabcabcabcabc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The twelve header bytes around the size must not affect the result, so each case runs with
    // them all clear and all set.
    for (char header_fill : {'\0', '\xFF'}) {
      Dest dest(c.unpacked);
      const LzResult r = Decode(Packed(c.unpacked, c.stream, header_fill), dest);
      EXPECT_EQ(LzStatus::kOk, r.status) << LzStatusName(r.status);
      EXPECT_EQ(c.expected.size(), r.produced);
      EXPECT_EQ(c.expected, dest.Output(c.expected.size()));
      EXPECT_TRUE(dest.GuardIntact());
    }
  }
}

TEST(LzDecodeTest, MalformedStreamsStopWithTheirStatus) {
  struct Case {
    const char* name;
    std::string packed;
    size_t capacity;
    LzStatus status;
    // Counts whole tokens only: a token that fails adds nothing, even when some of its literals
    // are present.
    size_t produced;
  };
  // Where two faults meet, the order of checks matters. "fill cut" asks for 0x100 + 4 = 260 bytes
  // against a size of 5 and also lacks its value byte, and the expected status is the truncation,
  // not the overrun.
  const Case cases[] = {
      {"back-reference first", Packed(3, Bytes({0x80, 0x00, 0x00})), 3, LzStatus::kBadDistance, 0},
      {"distance beyond produced", Packed(8, Bytes({0x02, 'a', 'b', 0x80, 0x02, 0x00})), 8, LzStatus::kBadDistance, 2},
      {"literal run cut", Packed(5, Bytes({0x05, 'a', 'b'})), 5, LzStatus::kTruncatedInput, 0},
      {"fill cut", Packed(5, Bytes({0x41, 0x00})), 5, LzStatus::kTruncatedInput, 0},
      {"back-reference cut", Packed(5, Bytes({0x01, 'a', 0x80})), 5, LzStatus::kTruncatedInput, 1},
      {"no end token", Packed(2, Bytes({0x02, 'a', 'b'})), 2, LzStatus::kTruncatedInput, 2},
      {"fill past the size", Packed(100, Bytes({0x7F, 0xFF, 0x00, 0x00})), 100, LzStatus::kOverrun, 0},
      {"match past the size", Packed(4, Bytes({0x01, 'a', 0x88, 0x00, 0x00})), 4, LzStatus::kOverrun, 1},
      {"literals past the size", Packed(2, Bytes({0x03, 'a', 'b', 'c', 0x00})), 2, LzStatus::kOverrun, 0},
      {"end before the size", Packed(10, Bytes({0x02, 'a', 'b', 0x00})), 10, LzStatus::kShortOutput, 2},
      {"15-byte input", std::string(15, '\0'), 100, LzStatus::kHeaderTooShort, 0},
      {"size above capacity", Packed(11, Bytes({0x00})), 10, LzStatus::kOutputTooSmall, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dest dest(c.capacity);
    const LzResult r = Decode(c.packed, dest);
    EXPECT_EQ(c.status, r.status) << LzStatusName(r.status);
    EXPECT_EQ(c.produced, r.produced);
    EXPECT_TRUE(dest.GuardIntact());
    // Nothing is written past what was produced.
    for (size_t i = r.produced; i < c.capacity; ++i) ASSERT_EQ(kGuardByte, static_cast<uint8_t>(dest.bytes[i]));
  }
}

TEST(LzDecodeTest, BytesAfterTheEndTokenAreIgnored) {
  Dest dest(4);
  // The fill alone gives the four bytes of the stated size. What follows the end token would be a
  // literal run cut short if it were decoded.
  const LzResult r = Decode(Packed(4, Bytes({0x40, 0x00, 'z', 0x00, 0x05, 0x80})), dest);
  EXPECT_EQ(LzStatus::kOk, r.status);
  EXPECT_EQ("zzzz", dest.Output(4));
}

// Random well-formed streams leaning on short distances and on copies
// longer than their distance, which fast copy paths get wrong.
std::string RandomValidStream(mkdata::DetRandom& rng, uint32_t* unpacked) {
  std::string stream;
  size_t produced = 0;
  const int tokens = rng.Range(1, 400);
  for (int i = 0; i < tokens; ++i) {
    // The first token must be a literal run here, since a back-reference needs earlier output to
    // point at. After that, of ten kinds, three are literals, one is a fill and six are matches.
    const uint32_t kind = produced == 0 ? 0 : rng.Below(10);
    if (kind <= 2) {
      const int n = rng.Below(4) == 0 ? rng.Range(1, 63) : rng.Range(1, 8);
      stream.push_back(static_cast<char>(n));
      for (int k = 0; k < n; ++k) stream.push_back(static_cast<char>(rng.Byte()));
      produced += static_cast<size_t>(n);
    } else if (kind == 3) {
      const int n = rng.Below(8) == 0 ? rng.Range(4, 16387) : rng.Range(4, 80);
      // The length less 4 is split over 14 bits: 300 gives 296, or 0x128, so the bytes are 0x41
      // and 0x28.
      stream.push_back(static_cast<char>(0x40 | ((n - 4) >> 8)));
      stream.push_back(static_cast<char>((n - 4) & 0xFF));
      stream.push_back(static_cast<char>(rng.Byte()));
      produced += static_cast<size_t>(n);
    } else {
      const int length = rng.Range(3, 18);
      const size_t max_distance = std::min<size_t>(produced, 2048);
      size_t distance;
      if (kind <= 6) {
        // Distances of 1 to 7, capped by what has been produced, so the source lies less than
        // eight bytes behind the destination.
        distance = 1 + rng.Below(static_cast<uint32_t>(std::min<size_t>(max_distance, 7)));
      } else if (kind <= 8) {
        // The distance is at most the length, so the copy overlaps its own output or just meets
        // it.
        distance = 1 + rng.Below(static_cast<uint32_t>(std::min<size_t>(max_distance, static_cast<size_t>(length))));
      } else {
        distance = 1 + rng.Below(static_cast<uint32_t>(max_distance));
      }
      // The top bit marks a match, four bits hold the length less 3 and eleven the distance less
      // 1. Length 5 from 300 back gives 0x91 and 0x2B.
      stream.push_back(static_cast<char>(0x80 | ((length - 3) << 3) | ((distance - 1) >> 8)));
      stream.push_back(static_cast<char>((distance - 1) & 0xFF));
      produced += static_cast<size_t>(length);
    }
  }
  stream.push_back('\0');
  *unpacked = static_cast<uint32_t>(produced);
  return stream;
}

TEST(LzDecodeTest, MatchesTheReferenceDecoderOnRandomStreams) {
  mkdata::DetRandom rng(0x1234);
  for (int round = 0; round < 400; ++round) {
    uint32_t unpacked = 0;
    std::string packed = Packed(0, RandomValidStream(rng, &unpacked));
    // The size is known only once the stream has been built, and the order in which Packed's
    // arguments are evaluated is not fixed, so it is packed as 0 and patched in here.
    mkdata::SetLe32(packed, 8, unpacked);
    // Every fourth round damages the stream: the statuses must agree too.
    if (round % 4 == 3) {
      // Damage starts at offset 16, so the header and the stated size stay as they were. The
      // stream can still turn out valid by chance, which is why a damaged round is held only to
      // the reference's result.
      for (int k = 0; k < 3; ++k)
        packed[16 + rng.Below(static_cast<uint32_t>(packed.size() - 16))] = static_cast<char>(rng.Byte());
      // The cut leaves at least the 16 header bytes and takes off at least the last byte. The end
      // token guarantees that there is something to cut.
      if (rng.Below(2)) packed.resize(16 + rng.Below(static_cast<uint32_t>(packed.size() - 16)));
    }
    Dest fast(unpacked);
    Dest slow(unpacked);
    const LzResult a = Decode(packed, fast);
    const LzResult b = orvex::test::ReferenceDecodeLz(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                                                      slow.data(), slow.capacity);
    ASSERT_EQ(b.status, a.status) << "round " << round;
    ASSERT_EQ(b.produced, a.produced) << "round " << round;
    ASSERT_EQ(slow.Output(b.produced), fast.Output(a.produced)) << "round " << round;
    // Without this, both decoders rejecting a well-formed stream in the same way would pass.
    if (round % 4 != 3) {
      ASSERT_EQ(LzStatus::kOk, a.status) << "round " << round;
    }
    ASSERT_TRUE(fast.GuardIntact());
  }
}

// Incompressible data packs to rows of the longest literal runs (63 bytes),
// which the decoder takes four at a time: rows of every length near the
// multiples of four, ending in each kind of token, close to the end of the
// input and output, cut short inside the row, with a shorter run in it, and
// with a stated size that ends inside the row, all as the reference decoder
// has them.
TEST(LzDecodeTest, RowsOfLongestLiteralRunsMatchTheReference) {
  mkdata::DetRandom rng(0x63);
  int cases = 0;
  // Thirteen runs make three groups of four and one over, so each remainder comes up after several
  // full groups.
  for (int runs = 1; runs <= 13; ++runs) {
    for (int ending = 0; ending < 4; ++ending) {
      for (int damage = 0; damage < 4; ++damage) {
        std::string stream;
        uint32_t produced = 0;
        for (int i = 0; i < runs; ++i) {
          stream.push_back(63);
          for (int k = 0; k < 63; ++k) stream.push_back(static_cast<char>(rng.Byte()));
          produced += 63;
        }
        switch (ending) {
          case 0:  // a back-reference
            // A match of 18 bytes from 0x20 + 1 = 33 back, which reads from the last run of the
            // row.
            stream += Bytes({0xF8, 0x20});
            produced += 18;
            break;
          case 1:  // a short literal run
            stream += Bytes({5, 'a', 'b', 'c', 'd', 'e'});
            produced += 5;
            break;
          case 2:  // a fill
            // A fill of 0x1C + 4 = 32 bytes of 0x7E.
            stream += Bytes({0x40, 0x1C, 0x7E});
            produced += 32;
            break;
          default:  // nothing before the end token
            break;
        }
        stream.push_back('\0');
        // Damage 3: the header's size ends inside the row.
        const uint32_t unpacked = damage == 3 ? produced - 1 - rng.Below(63) : produced;
        // With damage 3 the size is 1 to 63 bytes short of the full output. Two runs and a fill
        // produce 158 bytes, so the size lies from 95 to 157, inside the last run or the fill
        // after it.
        std::string packed = Packed(unpacked, stream);
        // Offset of the count byte of one run picked at random: each run takes 64 bytes, its count
        // and 63 literals, so the third one starts at 16 + 128 = 144.
        const size_t row = 16 + 64 * static_cast<size_t>(rng.Below(static_cast<uint32_t>(runs)));
        // Keeps the run's count byte and 0 to 62 of its 63 literals.
        if (damage == 1) packed.resize(row + 1 + rng.Below(63));             // cut inside a run
        // With a smaller count the rest of the old literals are read as tokens, so the outcome is
        // arbitrary and only the reference can say what it is.
        if (damage == 2) packed[row] = static_cast<char>(rng.Range(1, 62));  // a shorter run
        const uint32_t capacity = unpacked;
        Dest fast(capacity);
        Dest slow(capacity);
        const LzResult a = Decode(packed, fast);
        const LzResult b = orvex::test::ReferenceDecodeLz(reinterpret_cast<const uint8_t*>(packed.data()),
                                                          packed.size(), slow.data(), slow.capacity);
        const std::string what =
            std::to_string(runs) + " runs, ending " + std::to_string(ending) + ", damage " + std::to_string(damage);
        ASSERT_EQ(b.status, a.status) << what;
        ASSERT_EQ(b.produced, a.produced) << what;
        ASSERT_EQ(slow.Output(b.produced), fast.Output(a.produced)) << what;
        if (damage == 0) {
          ASSERT_EQ(LzStatus::kOk, a.status) << what;
        }
        ASSERT_TRUE(fast.GuardIntact()) << what;
        ++cases;
      }
    }
  }
  // 208 combinations, which shows that no loop was cut short.
  EXPECT_EQ(cases, 13 * 4 * 4);
}

// Checks that a packer output uses only legal tokens: a zero header but for
// the size, literal runs of 1..63, fills of 4+ bytes, matches of 3..18 bytes
// within the output so far, one end token at the very end.
::testing::AssertionResult LegalTokens(const std::string& packed, size_t unpacked) {
  // The shortest legal output is the 16-byte header and the end token.
  if (packed.size() < 17) return ::testing::AssertionFailure() << "too short";
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15}) {
    if (packed[static_cast<size_t>(i)] != '\0') return ::testing::AssertionFailure() << "header byte " << i;
  }
  size_t in = 16;
  size_t produced = 0;
  for (;;) {
    if (in >= packed.size()) return ::testing::AssertionFailure() << "no end token";
    const auto t = static_cast<uint8_t>(packed[in++]);
    if (t == 0) break;
    if (t & 0x80) {
      // The low three bits of the token are the high bits of the distance, and the stored value is
      // one less than the distance. It is checked before the length is added, since a match may
      // reach back only into earlier output.
      const size_t distance = ((t & 7u) << 8 | static_cast<uint8_t>(packed[in++])) + 1;
      if (distance > produced) return ::testing::AssertionFailure() << "distance " << distance << " at " << produced;
      produced += ((t >> 3) & 15u) + 3;
    } else if (t & 0x40) {
      produced += ((t & 0x3Fu) << 8 | static_cast<uint8_t>(packed[in])) + 4;
      in += 2;
    } else {
      in += t;
      // A run longer than the data left puts `in` past the end, and the next pass reports the lack
      // of an end token.
      produced += t;
    }
  }
  // The loop stops at the first zero token, so bytes left over mean it was not the last one.
  if (in != packed.size()) return ::testing::AssertionFailure() << "bytes after the end token";
  if (produced != unpacked) return ::testing::AssertionFailure() << "produces " << produced;
  return ::testing::AssertionSuccess();
}

std::string RoundTrip(const std::string& data) {
  std::string packed;
  // Returns the packed bytes so that callers can also test their size. The checks are EXPECTs
  // because the function returns a value, which gtest's fatal ASSERTs do not allow.
  EXPECT_TRUE(mkdata::PackResourceLz(data, &packed));
  EXPECT_TRUE(LegalTokens(packed, data.size()));
  EXPECT_LE(packed.size(), mkdata::LzPackedBound(data.size()));
  Dest dest(data.size());
  const LzResult r = Decode(packed, dest);
  EXPECT_EQ(LzStatus::kOk, r.status) << LzStatusName(r.status);
  // Compares inside EXPECT_TRUE so that a mismatch in a corpus of several MiB prints only its
  // size, not both strings.
  EXPECT_TRUE(dest.Output(data.size()) == data) << "size " << data.size();
  EXPECT_TRUE(dest.GuardIntact());
  return packed;
}

TEST(LzPackerTest, RoundTrips) {
  mkdata::DetRandom rng(77);
  auto random = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng.Byte());
    return s;
  };
  std::vector<std::pair<std::string, std::string>> inputs;
  // Sizes on both sides of the 63-byte literal run and the 2048-byte match distance, besides the
  // empty and the shortest inputs.
  for (size_t n : {0, 1, 2, 3, 63, 64, 2047, 2048, 2049}) inputs.emplace_back("random " + std::to_string(n), random(n));
  inputs.emplace_back("zeros 4096", std::string(4096, '\0'));
  // The shortest and longest match (3 and 18), the shortest and longest fill (4 and 16387), and
  // one byte more than each longest.
  for (size_t run : {3, 4, 18, 19, 16387, 16388}) {
    inputs.emplace_back("run " + std::to_string(run), "ab" + std::string(run, 'r') + "cd" + std::string(run, 's'));
  }
  // Whole units are added until 5000 bytes are reached, so the input can end a little above that:
  // period 9 gives 5004.
  for (int period = 1; period <= 9; ++period) {
    std::string s;
    const std::string unit = random(static_cast<size_t>(period));
    while (s.size() < 5000) s += unit;
    inputs.emplace_back("period " + std::to_string(period), s);
  }
  inputs.emplace_back("image corpus slice", mkdata::MakeImageCorpus(256, 256, 3));
  inputs.emplace_back("1 MiB text corpus", mkdata::TextCorpus());
  inputs.emplace_back("4 MiB image corpus", mkdata::ImageCorpus());
  for (const auto& [name, data] : inputs) {
    SCOPED_TRACE(name);
    RoundTrip(data);
  }
}

TEST(LzPackerTest, SizeLimits) {
  std::string zeros(1 << 20, '\0');
  // 1 MiB needs 64 fills of up to 16387 bytes, at 3 bytes each: 192, and 17 for the header and end
  // token make 209. Matches of 18 bytes alone would take over 100 KB, so the limit proves that
  // long fills are used.
  EXPECT_LT(RoundTrip(zeros).size(), 300u);
  mkdata::DetRandom rng(5);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(rng.Byte());
  EXPECT_LE(RoundTrip(noise).size(), mkdata::LzPackedBound(noise.size()));
  std::string untouched = "kept";
  // The view claims 2 GiB over a 1 MiB string, so the packer has to refuse by size before it reads
  // the data, and must leave the output string alone.
  EXPECT_FALSE(mkdata::PackResourceLz(std::string_view(zeros.data(), size_t{1} << 31), &untouched));
  EXPECT_EQ("kept", untouched);
}

}  // namespace
