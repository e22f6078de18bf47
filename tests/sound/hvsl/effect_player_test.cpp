// The effect player and its cue engine, run lock-step: a fake clock and
// 480 rendered frames per 10 ms update.
#include <algorithm>
#include <cmath>

#include "sound/hvsl/result.h"
#include "tests/sound/hvsl/effect_support.h"

namespace hvsl {
namespace {

using test::EffectHarness;
using test::OneWaveCue;
using test::ToneWave;
namespace an = orvex::test::audio;
namespace pa = platform::audio;
using test::Slice;

// A sine's RMS below its amplitude, plus the pan law's centre attenuation.
constexpr double kCentre = 3.0103 + 3.01;

// Plays cues from banks built in memory and judges the result by rendered samples, status codes
// and the number of active instances. A test binds a bank, queues plays, advances the harness in
// 10 ms steps and then measures out_, which keeps growing until the test clears it. A play waits
// for the next update, so some tests check the state both before and after a Step. Expected tone
// levels are the amplitude in dB minus kCentre, about -12.04 dB for an amplitude of 0.5.
class EffectPlayerTest : public EffectHarness {
 protected:
  void SetUp() override { ASSERT_EQ(CreatePlayer(), 0); }
  uint32_t Instances() const { return player_->engine().active().count; }
  // Sum over instances still sounding of their cue numbers' bits.
  std::vector<uint8_t> LiveCues() const {
    std::vector<uint8_t> cues;
    for (const CHvslVoice* v = player_->engine().active().first; v != nullptr; v = v->next) {
      if (v->state != CHvslVoice::kStopRequested && v->state != CHvslVoice::kFadingOut) cues.push_back(v->keyCue);
    }
    return cues;
  }
};

TEST_F(EffectPlayerTest, RequestCountsAndCreation) {
  DestroyPlayer();
  struct Case {
    uint32_t n2d, n3d;
    int32_t result;
  } cases[] = {{240, 0, 0}, {240, 1, -5}, {0, 0, -5}, {0, 240, 0}, {241, 0, -5}};
  // The sum of both counts must lie in 1 to 240: 240 + 0 passes, while 240 + 1 = 241 and 0 + 0
  // give -5. A failed creation must leave player_ null.
  for (const Case& c : cases) {
    player_desc_.requestCount2D = c.n2d;
    player_desc_.requestCount3D = c.n3d;
    EXPECT_EQ(CreatePlayer(), c.result) << c.n2d << "+" << c.n3d;
    EXPECT_EQ(player_ != nullptr, c.result == 0);
    DestroyPlayer();
  }
  player_desc_.requestCount2D = 4;
  const size_t size = HvslGetEffectPlayerWorkSize(&player_desc_);
  CHvslEffectPlayer* p = nullptr;
  EXPECT_EQ(HvslCreateEffectPlayer(&p, device_, &player_desc_, player_memory_.get(), size - 1), -5);
  EXPECT_EQ(HvslCreateEffectPlayer(nullptr, device_, &player_desc_, player_memory_.get(), size), -5);
}

TEST_F(EffectPlayerTest, ASecondPlayerOnOneDeviceIsRefused) {
  const size_t size = HvslGetEffectPlayerWorkSize(&player_desc_);
  // The second block is separate and large enough, so the -2 comes from the device already having
  // a player.
  auto memory = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
  CHvslEffectPlayer* second = nullptr;
  EXPECT_EQ(HvslCreateEffectPlayer(&second, device_, &player_desc_, memory.get(), size), -2);
  EXPECT_EQ(second, nullptr);
}

TEST_F(EffectPlayerTest, HandlesCarryAGenerationThatSkipsZero) {
  SetEffectHandleCounterForTesting(0);
  mkdata::BankSpec spec;
  spec.cues.push_back(OneWaveCue(ToneWave(1000, 4800)));
  ASSERT_EQ(Bind(spec), 0);
  const uint32_t first = PlayCue(0);
  // The upper 16 bits hold the generation and the lower 16 the record number: the counter goes
  // from 0 to 1 and record 0 is taken, which gives 0x10000.
  EXPECT_EQ(first, 0x10000u | 0);
  SetEffectHandleCounterForTesting(0xFFFF);
  const uint32_t wrapped = PlayCue(0);
  // From 0xFFFF the 16-bit generation wraps to 0, which is skipped, giving 1. The first handle
  // still holds record 0, so this play takes record 1.
  EXPECT_EQ(wrapped >> 16, 1u);
  EXPECT_EQ(wrapped & 0xFFFF, 1u);
  // A released handle is stale; a recycled record gets a new handle.
  EXPECT_EQ(player_->ReleaseHandle(first), 0);
  EXPECT_EQ(player_->ReleaseHandle(first), kHvslInvalidHandle);
  int32_t status = 0;
  EXPECT_EQ(player_->GetStatus(first, &status), -6);
  // The handle is already stale here, so -5 instead of -6 shows that the null pointer is tested
  // before the handle.
  EXPECT_EQ(player_->GetStatus(first, nullptr), -5);
  EXPECT_EQ(player_->SetVolume(wrapped, 1.5f), -5);
  EXPECT_EQ(player_->Stop(0x12345678u, 0, 0), -6);
}

TEST_F(EffectPlayerTest, StatusFollowsThePlayAndRecordsReturnToTheFreeList) {
  mkdata::BankSpec spec;
  spec.cues.push_back(OneWaveCue(ToneWave(1000, 4800)));  // 100 ms
  ASSERT_EQ(Bind(spec), 0);
  const uint32_t free_before = player_->free_count();
  const uint32_t h = PlayCue(0);
  HvslPlayParams p;
  ASSERT_EQ(player_->Play(0, p, nullptr), 0);  // no handle: still plays
  int32_t status = -1;
  ASSERT_EQ(player_->GetStatus(h, &status), 0);
  // 3 stands for a play that no update has seen yet. The Step below turns it into 1 while the
  // sound plays, and the end of the sound turns it into 0.
  EXPECT_EQ(status, 3);
  Step();
  ASSERT_EQ(player_->GetStatus(h, &status), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Instances(), 2u);
  // With the earlier step this makes 160 ms, so both 100 ms plays are over. The play without a
  // handle gives its record back by itself; the other record stays out until ReleaseHandle and a
  // further update.
  Step(15);
  ASSERT_EQ(player_->GetStatus(h, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Instances(), 0u);
  EXPECT_EQ(player_->free_count(), free_before - 1);  // the held handle keeps its record
  EXPECT_EQ(player_->ReleaseHandle(h), 0);
  Step();
  EXPECT_EQ(player_->free_count(), free_before);
  // The first chunks hold the tone twice over (two plays, same phase).
  EXPECT_NEAR(an::ToneDb(Slice(Left(), 0, 4800), 48000, 1000), 20 * std::log10(0.5 * 2) - kCentre, 0.3);
}

TEST_F(EffectPlayerTest, StopBeforeTheUpdateMeansTheSoundNeverStarts) {
  mkdata::BankSpec spec;
  spec.cues.push_back(OneWaveCue(ToneWave(1000, 4800)));
  ASSERT_EQ(Bind(spec), 0);
  const uint32_t h = PlayCue(0);
  ASSERT_EQ(player_->Stop(h, 1, 0), 0);
  Step(3);
  int32_t status = -1;
  ASSERT_EQ(player_->GetStatus(h, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(an::PeakDb(Left()), -INFINITY);
}

TEST_F(EffectPlayerTest, LoopWithIntroRendersBitExact) {
  // Cue 0 loops from frame 1000; cue 1 is the same sound unrolled by hand.
  mkdata::BankWave w;
  w.rate = 48000;
  w.samples.resize(3000);
  // 37 and 20000 share no factor, so the 3000 samples all differ and a seam that is off by one
  // frame shows up as mismatches.
  for (int i = 0; i < 3000; ++i) w.samples[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  w.flags = 1;
  w.loopStart = 1000;
  mkdata::BankWave unrolled;
  unrolled.rate = 48000;
  unrolled.samples = w.samples;
  // The length grows by 2000 from 3000 to 11000, so the second cue cannot end within the 9600
  // rendered frames.
  while (unrolled.samples.size() < 9600) {
    for (int i = 1000; i < 3000; ++i) unrolled.samples.push_back(w.samples[i]);
  }
  mkdata::BankSpec spec;
  spec.cues = {OneWaveCue(w), OneWaveCue(unrolled)};
  ASSERT_EQ(Bind(spec), 0);
  const uint32_t h = PlayCue(0);
  Step(20);  // 9600 frames: the wave, then the loop section three times over
  const std::vector<float> looped = out_;
  // Flag 1 ends the loop without a fade and the Step lets that take effect, so nothing of cue 0
  // mixes into the second recording.
  player_->Stop(h, 1, 0);
  Step();
  out_.clear();
  PlayCue(1);
  Step(20);
  ASSERT_EQ(looped.size(), out_.size());
  size_t mismatches = 0;
  for (size_t i = 0; i < looped.size(); ++i) mismatches += looped[i] != out_[i];
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(an::RmsDb(Slice(looped, 2 * 8000, 2 * 1600)), -20.0);  // still sounding after the seams
}

TEST_F(EffectPlayerTest, StopFlagsShapeTheRelease) {
  mkdata::BankCue cue = OneWaveCue(ToneWave(1000, 48000));
  cue.waves[0].flags = 1;  // loops from its start
  cue.fadeOut = 200;
  mkdata::BankSpec spec;
  spec.cues.push_back(cue);
  ASSERT_EQ(Bind(spec), 0);
  // Flag 2 picks the caller's fade over the cue's 200 ms. Flag 1 cuts at once and wins over flag
  // 2: flags 3 with a fade of 500 still releases in 0 ms.
  struct Case {
    uint32_t flags;
    uint32_t fade;
    double release_ms;
  } cases[] = {{0, 50, 200}, {2, 50, 50}, {1, 500, 0}, {3, 500, 0}};
  for (const Case& c : cases) {
    out_.clear();
    const uint32_t h = PlayCue(0);
    Step(10);
    ASSERT_EQ(player_->Stop(h, c.flags, c.fade), 0);
    Step(40);
    player_->ReleaseHandle(h);
    // The level falls to silence within one chunk of the expected time.
    const std::vector<double> env = an::Envelope(Left(), 48000, 10);
    // Entries 0 to 9 are the 100 ms before the stop, and the search accepts silence from entry 11
    // on. An immediate cut thus measures (11 - 10) * 10 = 10 ms, which the tolerance of one chunk
    // admits.
    size_t silent = 0;
    while (silent < env.size() && !(silent > 10 && env[silent] < -60)) ++silent;
    const double measured = (static_cast<double>(silent) - 10) * 10.0;
    EXPECT_NEAR(measured, c.release_ms, 10.0 + 0.01) << "flags " << c.flags;
    EXPECT_EQ(Instances(), 0u);
  }
}

TEST_F(EffectPlayerTest, FadeInAndStopAfterFollowTheCue) {
  mkdata::BankCue cue = OneWaveCue(ToneWave(1000, 48000));
  cue.waves[0].flags = 1;
  cue.fadeIn = 100;
  cue.stopAfter = 300;
  cue.fadeOut = 50;
  mkdata::BankSpec spec;
  spec.cues.push_back(cue);
  ASSERT_EQ(Bind(spec), 0);
  PlayCue(0);
  Step(60);
  const std::vector<double> env = an::Envelope(Left(), 48000, 10, 1000);
  // Rising through the first 100 ms, full by 110, gone 50 ms after 300 ms.
  EXPECT_LT(env[0], env[5]);
  EXPECT_NEAR(env[12], 20 * std::log10(0.5) - kCentre, 0.3);
  EXPECT_NEAR(env[25], env[12], 0.1);
  // Entry 37 covers 370 to 380 ms, past the end of the fade at 350 ms. Entry 29 below lies just
  // before the stop and may be at most about 3 dB under the steady -12.04 dB.
  EXPECT_LT(env[37], -60.0);
  EXPECT_GT(env[29], -15.0);
}

TEST_F(EffectPlayerTest, DelayedWaveStartsLate) {
  mkdata::BankWave w = ToneWave(1000, 4800);
  w.delay = 120;
  mkdata::BankSpec spec;
  spec.cues.push_back(OneWaveCue(w));
  ASSERT_EQ(Bind(spec), 0);
  PlayCue(0);
  Step(30);
  const std::vector<float> left = Left();
  size_t first = 0;
  while (first < left.size() && left[first] == 0.0f) ++first;
  // The start lands on the update that follows 120 ms: within one chunk.
  EXPECT_NEAR(first / 48.0, 120.0, 10.0 + 0.01);
}

TEST_F(EffectPlayerTest, TwoLayerCuePlaysBothTones) {
  mkdata::BankCue cue;
  cue.waves.push_back(ToneWave(500, 9600, 0.25));
  cue.waves.push_back(ToneWave(1500, 9600, 0.25));
  mkdata::BankSpec spec;
  spec.cues.push_back(cue);
  ASSERT_EQ(Bind(spec), 0);
  PlayCue(0);
  Step(20);
  const std::vector<float> left = Left();
  const std::span<const float> head(left.data(), 9600);
  EXPECT_NEAR(an::ToneDb(head, 48000, 500), 20 * std::log10(0.25) - kCentre, 0.3);
  EXPECT_NEAR(an::ToneDb(head, 48000, 1500), 20 * std::log10(0.25) - kCentre, 0.3);
}

TEST_F(EffectPlayerTest, LayersKeepTheirOwnLoopFlags) {
  // Cue 0: looping head, one-shot layer. Cue 1: one-shot head, looping layer.
  mkdata::BankWave loop = ToneWave(500, 4800, 0.25);
  loop.flags = 1;
  const mkdata::BankWave once = ToneWave(1500, 4800, 0.25);
  mkdata::BankCue a, b;
  a.waves = {loop, once};
  b.waves = {once, loop};
  mkdata::BankSpec spec;
  spec.cues = {a, b};
  ASSERT_EQ(Bind(spec), 0);
  for (uint8_t cue : {0, 1}) {
    out_.clear();
    const uint32_t h = PlayCue(cue);
    Step(30);
    const std::vector<float> left = Left();
    // Frames 9600 to 14400 are 200 to 300 ms, well after the 100 ms one-shot has ended. The 500 Hz
    // loop holds 50 whole periods in 4800 frames, so its seams do not disturb the measured level.
    const std::span<const float> late(left.data() + 9600, 4800);
    EXPECT_LT(an::ToneDb(late, 48000, 1500), -60.0) << "one-shot layer of cue " << int{cue};
    EXPECT_NEAR(an::ToneDb(late, 48000, 500), 20 * std::log10(0.25) - kCentre, 0.3)
        << "looping layer of cue " << int{cue};
    // The looping layer would otherwise run on into the next cue's recording.
    player_->Stop(h, 1, 0);
    player_->ReleaseHandle(h);
    Step(2);
  }
}

TEST_F(EffectPlayerTest, LostBufferIsRefilledFromTheLoopAndKeepsPlaying) {
  mkdata::BankWave w = ToneWave(1000, 4800);
  w.flags = 1;
  // The loop's 3600 frames are 75 whole periods of 1000 Hz, so the seam does not break the tone's
  // phase.
  w.loopStart = 1200;
  mkdata::BankSpec spec;
  spec.cues.push_back(OneWaveCue(w));
  ASSERT_EQ(Bind(spec), 0);
  PlayCue(0);
  Step(10);
  // By now 100 ms have played, the whole wave once, so playback goes on inside the loop. The 2400
  // frames measured below lie at 150 to 200 ms, after the loss.
  pa::LoseAllBuffersForTesting(ds());
  Step(10);
  EXPECT_EQ(Instances(), 1u);
  const std::vector<float> left = Left();
  EXPECT_NEAR(an::ToneDb(Slice(left, left.size() - 2400, 2400), 48000, 1000), 20 * std::log10(0.5) - kCentre, 0.5);
}

TEST_F(EffectPlayerTest, RightPlacedThreeDCueLeavesTheLeftSilent) {
  mkdata::BankCue cue = OneWaveCue(ToneWave(1000, 9600));
  mkdata::BankSpec spec;
  spec.cues.push_back(cue);
  ASSERT_EQ(Bind(spec), 0);
  HvslPlayParams3D p;
  p.position = {5.0f, 0.0f, 0.0f, 0.0f};
  p.minDistance = 1.0f;
  p.maxDistance = 100.0f;
  uint32_t h = 0;
  ASSERT_EQ(player_->Play3D(1, p, &h), 0);
  Step(15);
  EXPECT_LT(an::RmsDb(Left()), -60.0);
  EXPECT_GT(an::RmsDb(Right()), -30.0);
  // Distances alone (flag 4 without 8) change nothing.
  Hvsl3DParams q;
  EXPECT_EQ(player_->Set3DParams(h, q, 4), 0);
}

TEST_F(EffectPlayerTest, VolumeVariationSpreadsBelowTheEntryVolume) {
  mkdata::BankWave w = ToneWave(1000, 4800, 0.5);
  w.volume = -602;
  w.volumeVariation = 2.0f;
  mkdata::BankSpec spec;
  spec.cues.push_back(OneWaveCue(w));
  ASSERT_EQ(Bind(spec), 0);
  const double full = 20 * std::log10(0.5) - kCentre;
  double lo = 1e9, hi = -1e9;
  // The volume varies from play to play, so it takes many plays to see the spread. Each round
  // renders 130 ms, longer than the 100 ms tone, so plays do not overlap. Handles are released at
  // once because 50 held ones would exceed the harness's 32 + 16 requests.
  for (int i = 0; i < 50; ++i) {
    out_.clear();
    player_->ReleaseHandle(PlayCue(0));
    Step(3);
    const double db = an::ToneDb(Slice(Left(), 0, 1440), 48000, 1000) - full;
    lo = std::min(lo, db);
    hi = std::max(hi, db);
    Step(10);
  }
  // Levels are relative to a play at full volume: the lowest allowed is -6.02 dB and the highest
  // 0, each with 0.2 dB of slack.
  EXPECT_GE(lo, -6.02 - 0.2);
  EXPECT_LE(hi, 0.0 + 0.2);
  EXPECT_GT(hi - lo, 1.0);
}

TEST_F(EffectPlayerTest, AdpcmCueMatchesItsPcmTwin) {
  mkdata::BankWave pcm = ToneWave(1000, 9600, 0.5);
  mkdata::BankWave adpcm = pcm;
  adpcm.kind = mkdata::BankWave::Kind::kAdpcm;
  adpcm.samplesPerBlock = 505;
  adpcm.samples.resize(505 * 19);  // whole blocks
  mkdata::BankSpec spec;
  spec.cues = {OneWaveCue(pcm), OneWaveCue(adpcm)};
  ASSERT_EQ(Bind(spec), 0);
  PlayCue(0);
  Step(20);
  // The ADPCM wave is 505 * 19 = 9595 frames long, so a window of 9000 lies within both sounds.
  const double a = an::ToneDb(Slice(Left(), 0, 9000), 48000, 1000);
  out_.clear();
  PlayCue(1);
  Step(20);
  const double b = an::ToneDb(Slice(Left(), 0, 9000), 48000, 1000);
  EXPECT_NEAR(a, b, 0.5);
}

TEST_F(EffectPlayerTest, UnbindingDropsPendingCommandsAndReleasesWithTheFade) {
  mkdata::BankCue cue = OneWaveCue(ToneWave(1000, 48000));
  cue.waves[0].flags = 1;
  cue.fadeOut = 100;
  mkdata::BankSpec spec;
  spec.cues.push_back(cue);
  ASSERT_EQ(Bind(spec), 0);
  const uint32_t a = PlayCue(0);
  Step(5);
  const uint32_t b = PlayCue(0);  // pending: dropped by the unbinding
  // The pending play b ends here and reports 0 without another Step. The sounding play a goes
  // through the cue's 100 ms fade, so it still counts as an instance until the 12 steps, 120 ms,
  // have passed. Both handles can still be queried after the unbinding.
  ASSERT_EQ(player_->UnbindBank(0, 0), 0);
  HvslBankData data;
  ASSERT_EQ(player_->GetBank(0, 0, &data), 0);
  EXPECT_EQ(data.header, nullptr);
  int32_t status = -1;
  player_->GetStatus(b, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Instances(), 1u);  // fading
  Step(12);
  EXPECT_EQ(Instances(), 0u);
  player_->GetStatus(a, &status);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace hvsl
