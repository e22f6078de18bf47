// The sound-effect voice: buffer sizes, loops with an intro, the refusals,
// pans and variation, lost buffers and layered loops.
#include <cmath>
#include <limits>

#include "sound/hvsl/voice.h"
#include "tests/sound/hvsl/effect_support.h"

namespace hvsl {
namespace {

using test::EffectHarness;
namespace pa = platform::audio;

// Packs the format word with the rate in the low bits, the channel count from bit 27 and bit 30
// set for 16-bit PCM. A pitch of 4096 is the neutral factor, since the frequency is rate * pitch
// >> 12. The other fields start at zero: no loop, no variation, full volume.
HvslWaveEntry Entry(uint32_t rate, uint32_t channels, bool pcm16, uint32_t frames) {
  HvslWaveEntry e{};
  e.format = rate | channels << 27 | (pcm16 ? 0x40000000u : 0u);
  e.frames = frames;
  e.pitch = 4096;
  return e;
}

class VoiceTest : public EffectHarness {
 protected:
  // Locks the entire buffer from offset 0, so the region does not wrap and p1 alone covers it. The
  // bytes are copied out before Unlock because the pointers hold only while the lock does.
  std::vector<uint8_t> BufferBytes(CHvslVoice& v) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    EXPECT_EQ(v.buffer->Lock(0, 0, &p1, &n1, &p2, &n2, pa::DSBLOCK_ENTIREBUFFER), 0);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
    v.buffer->Unlock(p1, n1, p2, n2);
    return bytes;
  }
  HvslRandom random_{1};
};

// 60 ms at 22050 Hz is 1323 frames, or 2646 bytes. The wave fills 2000 of them and the last 646
// must be silence. With the 3D flags the shortest buffer doubles to 120 ms, 5292 bytes.
TEST_F(VoiceTest, OneShotBufferIsPaddedToTheShortestBuffer) {
  const HvslWaveEntry e = Entry(22050, 1, true, 1000);
  std::vector<int16_t> data(1000, 1234);
  CHvslVoice v;
  ASSERT_EQ(v.CreateBuffer(ds(), 0x400E0, nullptr, &random_, &e, reinterpret_cast<uint8_t*>(data.data())), 0);
  EXPECT_EQ(v.bufferBytes, 2646u);
  const std::vector<uint8_t> bytes = BufferBytes(v);
  ASSERT_EQ(bytes.size(), 2646u);
  EXPECT_EQ(std::memcmp(bytes.data(), data.data(), 2000), 0);
  for (size_t i = 2000; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  v.Release();

  CHvslVoice v3;
  ASSERT_EQ(v3.CreateBuffer(ds(), 0x600B0, nullptr, &random_, &e, reinterpret_cast<uint8_t*>(data.data())), 0);
  EXPECT_EQ(v3.bufferBytes, 5292u);
  EXPECT_NE(v3.buffer3D, nullptr);
  v3.Release();
}

// The loop is frames 1000 to 2999, 4000 bytes, and two of them make the 8000-byte buffer. The
// 6000-byte wave sits at its end, so the intro lies at bytes 2000 to 3999. The 2000 bytes before
// it take the loop's first half; its second half still has to replace the intro, hence writePos
// and loopRemaining of 2000.
TEST_F(VoiceTest, LoopWithIntroBuildsAWholeNumberOfLoops) {
  HvslWaveEntry e = Entry(48000, 1, true, 3000);
  e.flags = 1;
  e.loopStart = 1000;
  std::vector<int16_t> data(3000);
  // A rising ramp gives each sample its own non-zero value, so a copy from a wrong offset cannot
  // compare equal.
  for (int i = 0; i < 3000; ++i) data[i] = static_cast<int16_t>(i + 1);
  CHvslVoice v;
  ASSERT_EQ(v.CreateBuffer(ds(), 0x400E0, nullptr, &random_, &e, reinterpret_cast<uint8_t*>(data.data())), 0);
  EXPECT_EQ(v.loopBytes, 4000u);
  EXPECT_EQ(v.bufferBytes, 8000u);
  EXPECT_EQ(v.introBytes, 2000u);
  EXPECT_EQ(v.loopRemaining, 2000u);  // 4000 before the fill, the intro's 2000 written
  EXPECT_EQ(v.writePos, 2000u);
  const std::vector<uint8_t> bytes = BufferBytes(v);
  EXPECT_EQ(std::memcmp(bytes.data(), data.data() + 1000, 2000), 0);  // intro = loop start
  EXPECT_EQ(std::memcmp(bytes.data() + 2000, data.data(), 6000), 0);
  v.Release();
}

TEST_F(VoiceTest, RefusedWaves) {
  std::vector<int16_t> data(48000);
  auto* bytes = reinterpret_cast<uint8_t*>(data.data());
  struct Case {
    const char* name;
    HvslWaveEntry entry;
  } cases[] = {
      {"under 4 bytes", Entry(48000, 1, true, 1)},
      {"adpcm loop start",
       [] {
         HvslWaveEntry e = Entry(48000, 1, false, 4000);
         e.format |= 0x80000000u;
         e.samplesPerBlock = 505;
         e.flags = 1;
         e.loopStart = 10;
         return e;
       }()},
      {"looping under the shortest buffer",
       [] {
         // One frame under the limit. A one-shot this short is padded, but in a loop the padding
         // would be heard as a gap on each pass.
         HvslWaveEntry e = Entry(48000, 1, true, 2879);  // 60 ms is 2880 frames
         e.flags = 1;
         return e;
       }()},
      {"loop start past the end",
       [] {
         HvslWaveEntry e = Entry(48000, 1, true, 4000);
         e.flags = 1;
         // A start equal to the frame count leaves a loop of no length.
         e.loopStart = 4000;
         return e;
       }()},
  };
  for (const Case& c : cases) {
    CHvslVoice v;
    EXPECT_EQ(v.CreateBuffer(ds(), 0x400E0, nullptr, &random_, &c.entry, bytes), pa::E_FAIL) << c.name;
    EXPECT_EQ(v.buffer, nullptr) << c.name;
  }
  // Loop start 0: the buffer loops as a whole, with nothing to rewrite.
  HvslWaveEntry e = Entry(48000, 1, true, 4000);
  e.flags = 1;
  CHvslVoice v;
  ASSERT_EQ(v.CreateBuffer(ds(), 0x400E0, nullptr, &random_, &e, bytes), 0);
  EXPECT_EQ(v.loopData, nullptr);
  EXPECT_EQ(v.loopRemaining, 0u);
  EXPECT_EQ(v.bufferBytes, 8000u);
  v.Release();
}

TEST_F(VoiceTest, EntryPanAndVariation) {
  HvslWaveEntry e{};
  e.pan = -9600;
  EXPECT_EQ(e.GetPan(), -1.0f);
  // 2000 hundredths of a dB is a factor of 0.1, and 1 - 0.1 gives 0.9. At -9600 the same curve
  // stops near -0.99998, yet the result must be exactly -1.
  e.pan = 2000;
  EXPECT_NEAR(e.GetPan(), 0.9f, 1e-6);
  e.pan = 0;
  EXPECT_EQ(e.GetPan(), 0.0f);

  // Correlated: one draw r for both; find a state whose first draw is 0.5.
  HvslWaveEntry c = Entry(48000, 1, true, 4800);
  c.flags = 0x10;
  c.volumeVariation = 2.0f;
  c.pitchVariation = 1.0f;
  std::vector<int16_t> data(4800);
  HvslRandom r;
  r.state = 0;
  uint32_t state = 0;
  for (uint32_t s = 0;; ++s) {
    // A draw moves the state on, so each candidate is set afresh and the one that matched is put
    // back before CreateBuffer draws from it.
    r.state = s;
    if (r.NextUnit() == 16384.0f / 32767.0f) {
      state = s;
      break;
    }
  }
  r.state = state;
  const float unit = 16384.0f / 32767.0f;
  CHvslVoice v;
  ASSERT_EQ(v.CreateBuffer(ds(), 0x400E0, nullptr, &r, &c, reinterpret_cast<uint8_t*>(data.data())), 0);
  // Checks the unlimited gain by itself, so that the 0 below is known to come from the limit.
  EXPECT_EQ(static_cast<int32_t>(2000.0 * std::log10(1.0 + unit)), 352);
  EXPECT_EQ(v.baseVolume, 0);  // +352, limited to 0
  // One octave times r of about 0.5 is a factor of 1.4142, or 5792 in 4096ths, which makes 48000
  // Hz into 67875 Hz.
  EXPECT_EQ(v.frequency, static_cast<uint32_t>((48000ull * static_cast<uint32_t>(std::pow(2.0, unit) * 4096)) >> 12));
  v.Release();
}

TEST_F(VoiceTest, ExtremeVariationFactorsStayInRange) {
  std::vector<int16_t> data(4800);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    uint8_t flags;
    // 3e38 is finite but close to the largest float, so further arithmetic on it can overflow.
    // Infinity and NaN must be dealt with before the conversion to an integer, which C++ leaves
    // undefined for them.
    float volume, pitch;
  } cases[] = {{0x10, inf, 0}, {0x10, 0, inf}, {0, inf, inf}, {0, 3e38f, 3e38f}, {0x10, nan, nan}, {0, -inf, -inf}};
  for (const Case& c : cases) {
    HvslWaveEntry e = Entry(48000, 1, true, 4800);
    e.flags = c.flags;
    e.volume = -600;
    e.volumeVariation = c.volume;
    e.pitchVariation = c.pitch;
    for (uint32_t seed : {1u, 77u, 12345u}) {
      HvslRandom r{seed};
      CHvslVoice v;
      ASSERT_EQ(v.CreateBuffer(ds(), 0x400E0, nullptr, &r, &e, reinterpret_cast<uint8_t*>(data.data())), 0);
      EXPECT_LE(v.baseVolume, 0);
      // Whatever the factors, variation may not take the volume below the entry's own -600, nor
      // the frequency below its 48000 Hz.
      EXPECT_GE(v.baseVolume, -600);
      EXPECT_GE(v.frequency, 48000u);
      v.Release();
    }
  }
}

}  // namespace
}  // namespace hvsl
