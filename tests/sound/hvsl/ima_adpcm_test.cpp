// The IMA ADPCM decoder: the block layout's edge cases, a cross-check with
// sox's decoder, and round trips through the project's encoder.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sound/hvsl/ima_adpcm.h"
#include "tests/support/audio/audio_analysis.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_tree.h"
#include "tools/mkdata/writers/sound/ima_adpcm_encoder.h"

namespace hvsl {
namespace {

namespace an = orvex::test::audio;

// Feeds the decoder hand-made blocks, sox's output and the project encoder's output, and compares
// the samples it returns. MakeBlock lays out headers and nibbles, and Decode runs the decoder
// between guard samples so that a write outside the output is noticed. For sox, ParseImaWav
// extracts the raw blocks and DecodeSumOfShifts decodes them a second way, which separates errors
// in reading the layout from mere rounding differences. The round trip has no exact answer and is
// judged by its signal-to-noise ratio.
struct Header {
  int16_t sample;
  uint8_t index;
};

// One block laid out by hand: headers, then each channel's nibbles
// (samples 1..) packed into interleaved 4-byte words.
std::vector<uint8_t> MakeBlock(uint32_t spb, const std::vector<Header>& headers,
                               const std::vector<std::vector<uint8_t>>& nibbles) {
  const uint32_t channels = static_cast<uint32_t>(headers.size());
  // The block must start zeroed because the nibbles are merged into it with OR.
  std::vector<uint8_t> b(ImaBlockBytes(channels, spb), 0);
  for (uint32_t c = 0; c < channels; ++c) {
    b[4 * c] = static_cast<uint8_t>(headers[c].sample & 0xFF);
    // The cast to unsigned keeps the sign out of the shift: -500 is 0xFE0C, stored as 0x0C and
    // then 0xFE.
    b[4 * c + 1] = static_cast<uint8_t>(static_cast<uint16_t>(headers[c].sample) >> 8);
    b[4 * c + 2] = headers[c].index;
    b[4 * c + 3] = 0xEE;  // reserved, ignored
    for (size_t n = 0; n < nibbles[c].size(); ++n) {
      const uint32_t i = static_cast<uint32_t>(n + 1);
      // Eight nibbles fill one channel's 4-byte word, then the next channel's word follows. In
      // stereo, sample 9 of channel 1 lands at 8 + 4 * (1 * 2 + 1) + 0 = 20.
      const uint32_t byte = 4 * channels + 4 * (((i - 1) / 8) * channels + c) + ((i - 1) % 8) / 2;
      // Odd samples take the low half of the byte and even samples the high half. A nibble too
      // many for the block makes at() throw instead of writing past the end.
      b.at(byte) |= (i & 1) ? nibbles[c][n] : static_cast<uint8_t>(nibbles[c][n] << 4);
    }
  }
  return b;
}

constexpr int16_t kGuard = 0x5A5A;

// Decodes into an output with guard samples on both sides.
std::vector<int16_t> Decode(uint32_t channels, uint32_t count, uint32_t spb, const std::vector<uint8_t>& blocks,
                            int32_t* result, size_t room = 0) {
  // By default the output has exactly the size the decoder should fill. Refused cases pass a room
  // of their own, since a count or channel number of zero would leave nothing to check.
  if (room == 0) room = static_cast<size_t>(count) * channels;
  std::vector<int16_t> out(room + 8, kGuard);
  *result = DecodeImaAdpcm(channels, count, spb, blocks.empty() ? nullptr : blocks.data(), out.data() + 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[i], kGuard);
    EXPECT_EQ(out[out.size() - 1 - i], kGuard);
  }
  return std::vector<int16_t>(out.begin() + 4, out.end() - 4);
}

TEST(SoundImaAdpcm, EdgeCaseTable) {
  // nibble 1 at index 0: step 7, diff (7 * 3) >> 3 = 2.
  const auto mono9 = MakeBlock(9, {{100, 0}}, {{1, 1, 1, 1, 1, 1, 1, 1}});
  // A nibble's low three bits m change the sample by (step * (2 * m + 1)) >> 3 and bit 3
  // subtracts, so 9 at step 7 gives -2. At index 88 the step is 32767: nibble 1 adds 98301 >> 3 =
  // 12287, and nibble 7 adds 61438, which runs into the 16-bit limit. Stereo with 5 samples per
  // block is refused because 4 nibbles fill only half a word, while mono accepts the same count.
  struct Case {
    const char* name;
    uint32_t channels, count, spb;
    std::vector<uint8_t> blocks;
    int32_t result;
    std::vector<int16_t> expected;  // empty: output untouched
    size_t room;
  } cases[] = {
      {"count 1: the header only", 1, 1, 9, mono9, 1, {100}, 1},
      {"header index 89 decodes as 0", 1, 3, 9, MakeBlock(9, {{0, 89}}, {{1, 1}}), 1, {0, 2, 4}, 3},
      {"index 200 too", 1, 2, 9, MakeBlock(9, {{0, 200}}, {{9}}), 1, {0, -2}, 2},
      {"index 88 is used", 1, 2, 9, MakeBlock(9, {{0, 88}}, {{1}}), 1, {0, 12287}, 2},
      {"limited above", 1, 2, 9, MakeBlock(9, {{32000, 88}}, {{7}}), 1, {32000, 32767}, 2},
      {"limited below", 1, 2, 9, MakeBlock(9, {{-32000, 88}}, {{15}}), 1, {-32000, -32768}, 2},
      {"even samples per block", 1, 2, 8, mono9, 0, {}, 2},
      {"zero count", 1, 0, 9, mono9, 0, {}, 2},
      {"null blocks", 1, 2, 9, {}, 0, {}, 2},
      {"no channels", 0, 2, 9, mono9, 0, {}, 2},
      {"eight channels", 8, 1, 9, std::vector<uint8_t>(8 * 8, 0), 0, {}, 8},
      {"stereo words that do not fill a block", 2, 2, 5, std::vector<uint8_t>(12, 0), 0, {}, 4},
      {"mono with a short last word", 1, 5, 5, MakeBlock(5, {{0, 0}}, {{1, 1, 1, 1}}), 1, {0, 2, 4, 6, 8}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t result = -1;
    const auto out = Decode(c.channels, c.count, c.spb, c.blocks, &result, c.room);
    EXPECT_EQ(result, c.result);
    // A refused call must return 0 without writing a single sample, so the whole room still holds
    // the guard value.
    if (c.expected.empty()) {
      EXPECT_EQ(out, std::vector<int16_t>(c.room, kGuard));
    } else {
      EXPECT_EQ(out, c.expected);
    }
  }
}

TEST(SoundImaAdpcm, StereoWordsAlternateAndPartialLastBlock) {
  // Channel 0 steps up by 2, channel 1 down by 2, over 9 samples: the first
  // word after the headers is channel 0's.
  std::vector<uint8_t> up(8, 1), down(8, 9);
  auto blocks = MakeBlock(9, {{0, 0}, {1000, 0}}, {up, down});
  const auto second = MakeBlock(9, {{-500, 0}, {500, 0}}, {up, down});
  blocks.insert(blocks.end(), second.begin(), second.end());
  ASSERT_EQ(blocks.size(), 2u * ImaBlockBytes(2, 9));
  int32_t result = 0;
  // 12 frames take all 9 of the first block and 3 of the second. The jump to -500 and 500 shows
  // that the second block restarts from its own headers.
  const auto out = Decode(2, 12, 9, blocks, &result);
  ASSERT_EQ(result, 1);
  // Index moves 0 -> 0 for magnitude 1; each step is (7 * 3) >> 3 = 2.
  const std::vector<int16_t> expected = {0,  1000, 2,  998, 4,  996, 6,    994, 8,    992, 10,   990,
                                         12, 988,  14, 986, 16, 984, -500, 500, -498, 498, -496, 496};
  EXPECT_EQ(out, expected);
}

using orvex::test::ReadWholeFile;

uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  // The inner cast keeps bytes of 0x80 and above from being sign-extended where char is signed.
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

struct ImaWav {
  uint32_t channels = 0, block_align = 0, spb = 0, frames = 0;
  std::vector<uint8_t> data;
};

bool ParseImaWav(const std::string& b, ImaWav* w) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0) return false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const uint32_t size = Le(b, at + 4, 4);
    if (id == "fmt ") {
      // 0x11 is the WAVE format tag for IMA ADPCM. The offsets count from the chunk's start, so
      // its 8-byte head is included in each of them.
      if (Le(b, at + 8, 2) != 0x11) return false;
      w->channels = Le(b, at + 10, 2);
      w->block_align = Le(b, at + 20, 2);
      w->spb = Le(b, at + 26, 2);
    } else if (id == "fact") {
      w->frames = Le(b, at + 8, 4);
    } else if (id == "data") {
      // The end is limited to the file, so a data size larger than what is left yields the bytes
      // that exist.
      w->data.assign(b.begin() + at + 8, b.begin() + std::min<size_t>(b.size(), at + 8 + size));
    }
    // RIFF chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return w->channels != 0 && !w->data.empty();
}

// The reference form of the difference: a sum of shifted steps.
std::vector<int16_t> DecodeSumOfShifts(const ImaWav& w) {
  std::vector<int16_t> out;
  // The walk is for mono, since it reads the nibble bytes straight through without skipping other
  // channels' words. An incomplete block at the end is left out.
  for (size_t at = 0; at + w.block_align <= w.data.size(); at += w.block_align) {
    const uint8_t* b = &w.data[at];
    int32_t pred = static_cast<int16_t>(b[0] | (b[1] << 8));
    int32_t index = b[2] > 88 ? 0 : b[2];
    out.push_back(static_cast<int16_t>(pred));
    for (uint32_t i = 1; i < w.spb; ++i) {
      const uint8_t byte = b[4 + (i - 1) / 2];
      const int nibble = (i & 1) ? (byte & 0xF) : (byte >> 4);
      const int step = kImaStepTable[index];
      // Each shift drops its own fraction, so the sum can be below the single product used
      // elsewhere: step 7 with magnitude 7 gives 0 + 7 + 3 + 1 = 11, against (7 * 15) >> 3 = 13.
      int diff = step >> 3;
      if (nibble & 4) diff += step;
      if (nibble & 2) diff += step >> 1;
      if (nibble & 1) diff += step >> 2;
      pred = (nibble & 8) ? std::max(-32768, pred - diff) : std::min(32767, pred + diff);
      // The sign bit is masked off, since the next index depends on the magnitude alone.
      index = kImaNextIndex[index][nibble & 7];
      out.push_back(static_cast<int16_t>(pred));
    }
  }
  return out;
}

double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, size_t n) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    signal += double(ref[i]) * ref[i];
    noise += (double(ref[i]) - test[i]) * (double(ref[i]) - test[i]);
  }
  // Identical inputs make the noise zero and the result infinite, which passes the lower bounds
  // used here. n must not exceed either length.
  return 10 * std::log10(signal / noise);
}

TEST(SoundImaAdpcm, CrossCheckWithSox) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  orvex::test::TempTree tree;
  an::WavData src;
  src.rate = 22050;
  src.channels = 1;
  std::vector<int16_t> source(2 * 22050);
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<int16_t>(std::lrint(16384 * std::sin(2 * std::numbers::pi * 440 * i / 22050.0)));
    src.samples.push_back(source[i] / 32768.0f);
  }
  const std::string in = tree.Path("src.wav"), ima = tree.Path("ima.wav"), dec = tree.Path("dec.wav");
  ASSERT_TRUE(an::WriteFile(in, an::MakeWav16(src)));
  ASSERT_EQ(std::system(("sox '" + in + "' -e ima-adpcm '" + ima + "'").c_str()), 0);
  ASSERT_EQ(std::system(("sox '" + ima + "' -e signed-integer -b 16 '" + dec + "'").c_str()), 0);
  ImaWav w;
  ASSERT_TRUE(ParseImaWav(ReadWholeFile(ima), &w));
  ASSERT_EQ(w.channels, 1u);
  // A mono block of 256 bytes holds a 4-byte header with one sample and 252 bytes with two samples
  // each: 1 + 504 = 505.
  EXPECT_EQ(w.block_align, 256u);
  EXPECT_EQ(w.spb, 505u);
  an::WavData sox_wav;
  std::string error;
  ASSERT_TRUE(an::ReadWav(dec, &sox_wav, &error)) << error;
  std::vector<int16_t> sox(sox_wav.samples.size());
  // Undoes the reader's scaling to floats; rounding instead of truncating recovers the exact
  // 16-bit values.
  for (size_t i = 0; i < sox.size(); ++i) sox[i] = static_cast<int16_t>(std::lrint(sox_wav.samples[i] * 32768.0f));

  const uint32_t blocks = static_cast<uint32_t>(w.data.size() / w.block_align);
  std::vector<int16_t> ours(static_cast<size_t>(blocks) * w.spb);
  ASSERT_EQ(DecodeImaAdpcm(1, blocks * w.spb, w.spb, w.data.data(), ours.data()), 1);
  const auto shifts = DecodeSumOfShifts(w);
  // The lengths can differ because the decoded blocks are counted whole, so the comparison stops
  // at the shortest.
  const size_t n = std::min({ours.size(), sox.size(), source.size()});
  ASSERT_GE(n, source.size() - w.spb);

  int max_diff = 0;
  for (size_t i = 0; i < n; ++i) {
    // This must match exactly. It proves that the blocks and the tables are read as sox reads
    // them, so what remains between ours and sox comes from how the difference is rounded.
    ASSERT_EQ(shifts[i], sox[i]) << "the block walk differs from sox at " << i;
    max_diff = std::max(max_diff, std::abs(ours[i] - sox[i]));
  }
  const double ours_vs_sox = SnrDb(sox, ours, n);
  const double ours_vs_source = SnrDb(source, ours, n);
  const double sox_vs_source = SnrDb(source, sox, n);
  std::printf(
      "IMA ADPCM cross-check: max |ours - sox| = %d LSB, ours vs sox %.1f dB, ours vs source %.1f dB, "
      "sox vs source %.1f dB\n",
      max_diff, ours_vs_sox, ours_vs_source, sox_vs_source);
  RecordProperty("max_diff_lsb", max_diff);
  // The rounding differences add up along a block until the next header resets the sample, so a
  // small bound is allowed instead of equality.
  EXPECT_LE(max_diff, 64);
  EXPECT_GE(ours_vs_sox, 55.0);
  EXPECT_GE(ours_vs_source, 35.0);
  EXPECT_GE(sox_vs_source, 35.0);
}

TEST(SoundImaAdpcm, EncoderRoundTrip) {
  for (uint32_t channels : {1u, 2u, 6u}) {
    SCOPED_TRACE(channels);
    const uint32_t frames = 22050, spb = 505;
    std::vector<int16_t> in(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
      for (uint32_t c = 0; c < channels; ++c) {
        const double hz = 300.0 + 40.0 * c;  // a voice-band tone per channel
        in[static_cast<size_t>(i) * channels + c] =
            static_cast<int16_t>(std::lrint(12000 * std::sin(2 * std::numbers::pi * hz * i / 22050.0)));
      }
    }
    std::string blocks;
    ASSERT_TRUE(mkdata::EncodeImaAdpcm(in, channels, spb, &blocks));
    // Rounds up: 22050 frames need 44 blocks, as 43 hold only 21715. The decoder is still asked
    // for 22050 frames, so the rest of the last block is not written to out.
    const uint32_t block_count = (frames + spb - 1) / spb;
    ASSERT_EQ(blocks.size(), static_cast<size_t>(block_count) * ImaBlockBytes(channels, spb));
    std::vector<int16_t> out(in.size());
    ASSERT_EQ(DecodeImaAdpcm(channels, frames, spb, reinterpret_cast<const uint8_t*>(blocks.data()), out.data()), 1);
    // Channels are measured one by one. Their tones differ by 40 Hz, so swapped channels would
    // fail although the overall loudness is right.
    for (uint32_t c = 0; c < channels; ++c) {
      std::vector<int16_t> a, b;
      for (uint32_t i = 0; i < frames; ++i) {
        a.push_back(in[static_cast<size_t>(i) * channels + c]);
        b.push_back(out[static_cast<size_t>(i) * channels + c]);
      }
      EXPECT_GE(SnrDb(a, b, frames), 35.0) << "channel " << c;
    }
  }
  std::string blocks;
  // The encoder refuses what the decoder refuses: stereo blocks of 5 samples that leave words
  // unfilled, an even number of samples per block, and eight channels.
  EXPECT_FALSE(mkdata::EncodeImaAdpcm({0, 0}, 2, 5, &blocks));
  EXPECT_FALSE(mkdata::EncodeImaAdpcm({0}, 1, 4, &blocks));
  EXPECT_FALSE(mkdata::EncodeImaAdpcm({0}, 8, 9, &blocks));
  std::string wav;
  // 1010 frames are exactly two blocks of 505, hence 2 * 256 = 512 data bytes.
  ASSERT_TRUE(mkdata::WriteImaAdpcmWav(std::vector<int16_t>(1010, 0), 1, 22050, 505, &wav));
  ImaWav w;
  ASSERT_TRUE(ParseImaWav(wav, &w));
  EXPECT_EQ(w.spb, 505u);
  EXPECT_EQ(w.block_align, 256u);
  EXPECT_EQ(w.frames, 1010u);
  EXPECT_EQ(w.data.size(), 512u);
}

}  // namespace
}  // namespace hvsl
