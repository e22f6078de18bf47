// The software mixer as the sound library sees it through the layer:
// levels, formats, cursors, locks, notifications, refusals, the 3-D stage
// and object lifetimes, measured on what a hand-driven output rendered.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/mixer.h"
#include "platform/event.h"
#include "tests/platform/audio/audio_test_support.h"

namespace orvex::test {
namespace {

using namespace platform::audio;
namespace an = orvex::test::audio;

// The controls a buffer must ask for at creation; without them SetVolume, SetPan and SetFrequency
// answer DSERR_CONTROLUNAVAIL.
constexpr uint32_t kCtrl = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
// The RMS of a sine is its peak over the square root of 2: 20 * log10(0.5 / 1.4142) = -9.0309 dB.
const double kSineRms = -9.0309;  // amplitude 0.5

// RMS of each output side in dB relative to full scale. A side holding nothing but zeros measures
// as infinite, which the tests check with isinf.
struct Levels {
  double left;
  double right;
};

// Plays a looping 48 kHz mono sine set up by `setup` and measures a tenth
// of a second.
template <typename Setup>
Levels MeasureMono(Setup setup, uint16_t bits = 16) {
  ManualDevice dev;
  std::string bytes;
  // 4800 frames hold exactly 100 periods of 48 samples, so the loop has no seam and the RMS is
  // taken over whole periods.
  const auto s = Sine16(4800, 1, 48000, 1000, 0.5);
  if (bits == 16) {
    bytes = Bytes(s);
  } else {
    // 8-bit PCM is unsigned with silence at 128: a sample of 0 becomes 128 and the peak of 16384
    // becomes 192. The clamp catches values that round up to 256.
    for (int16_t v : s) bytes.push_back(static_cast<char>(std::clamp(std::lrint(v / 256.0) + 128, 0L, 255L)));
  }
  Ref<IDirectSoundBuffer8> b(dev.Make(PcmFormat(1, 48000, bits), bytes, kCtrl));
  // Runs before Play so that its settings hold from the first measured frame. An ASSERT failing
  // inside it leaves only the callback, and the measurement still goes on.
  setup(b.get());
  EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
  std::vector<float> l, r;
  dev.RenderSides(4800, &l, &r);
  return {an::RmsDb(l), an::RmsDb(r)};
}

// Volume and pan are in hundredths of a decibel, so -602 means -6.02 dB, about half the amplitude.
// A positive pan lowers the left side and leaves the right alone; a negative one does the reverse.
// At 10000 the lowered side must be exactly silent, not just very quiet.
TEST(AudioMixerLevels, VolumeAndPanTable) {
  struct Case {
    int32_t volume;
    int32_t pan;
    double left;  // dB relative to the sine; below -200: exactly silent
    double right;
  } cases[] = {
      {0, 0, 0, 0},         {-602, 0, -6.02, -6.02}, {-10000, 0, -1000, -1000},
      {0, 10000, -1000, 0}, {0, -10000, 0, -1000},   {0, 602, -6.02, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    const Levels got = MeasureMono([&](IDirectSoundBuffer8* b) {
      ASSERT_EQ(b->SetVolume(c.volume), S_OK);
      ASSERT_EQ(b->SetPan(c.pan), S_OK);
    });
    for (auto [want, have] : {std::pair{c.left, got.left}, std::pair{c.right, got.right}}) {
      // The -1000 entries stand for silence. They need their own check because the measured value
      // is infinite and EXPECT_NEAR cannot compare it with a finite number.
      if (want < -200) {
        EXPECT_TRUE(std::isinf(have)) << have;
      } else {
        EXPECT_NEAR(have - kSineRms, want, 0.01);
      }
    }
  }
}

// The tolerance is wider than in the 16-bit tests because rounding to steps of 256 adds
// quantization noise to the 8-bit sine.
TEST(AudioMixerLevels, EightBitBufferMatchesSixteenBit) {
  const Levels l16 = MeasureMono([](IDirectSoundBuffer8*) {});
  const Levels l8 = MeasureMono([](IDirectSoundBuffer8*) {}, 8);
  EXPECT_NEAR(l8.left, l16.left, 0.1);
  EXPECT_NEAR(l8.right, l16.right, 0.1);
}

TEST(AudioMixerFormats, MonoIsEqualOnBothSides) {
  const Levels l = MeasureMono([](IDirectSoundBuffer8*) {});
  EXPECT_NEAR(l.left, kSineRms, 0.01);
  // Exact equality is meant: both sides must carry the same samples, not merely similar levels.
  EXPECT_EQ(l.left, l.right);
}

// Channel index 2 is the front centre in the usual 5.1 order. Mask 0 names no speakers and must be
// mixed as the full 0x3F layout is. Each side gets the centre times 0.7071, which is -3.01 dB.
TEST(AudioMixerFormats, SixChannelCentreGoesToBothSidesAtMinus3dB) {
  for (uint32_t mask : {0u, 0x3Fu}) {
    ManualDevice dev;
    const auto f = ExtensibleFormat(6, 48000, mask);
    // f.Format is passed on by reference down to the descriptor, so the pointer still leads into
    // the whole extensible struct. A copied WAVEFORMATEX would cut off the mask and the
    // sub-format.
    Ref<IDirectSoundBuffer8> b(dev.Make(f.Format, Bytes(Sine16(4800, 6, 48000, 1000, 0.5, 2)), 0));
    ASSERT_NE(b.get(), nullptr);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    std::vector<float> l, r;
    dev.RenderSides(4800, &l, &r);
    EXPECT_NEAR(an::RmsDb(l) - kSineRms, -3.01, 0.02) << "mask " << mask;
    EXPECT_NEAR(an::RmsDb(l), an::RmsDb(r), 1e-6);
  }
}

TEST(AudioMixerFormats, StereoAtOutputRateIsBitIdentical) {
  ManualDevice dev;
  // Independent content per side, including full-scale extremes.
  std::vector<int16_t> s(2 * 9600);
  // A fixed seed makes each run produce the same noise. The upper 16 bits are taken because the
  // low bits of such a generator repeat after short periods.
  uint32_t x = 12345;
  for (auto& v : s) {
    x = x * 1103515245u + 12345u;
    v = static_cast<int16_t>(x >> 16);
  }
  // Both ends of the int16 range are forced in, since scaling or clamping slips on the way through
  // the mixer would show there first.
  s[0] = -32768;
  s[1] = 32767;
  Ref<IDirectSoundBuffer8> b(dev.Make(PcmFormat(2, 48000), Bytes(s), kCtrl));
  ASSERT_EQ(b->Play(0, 0, 0), S_OK);
  // Chunks of 512 do not divide the 9600 frames evenly, so a short final render is covered too.
  // The sound is not looped and ends exactly with the last frame.
  const auto out = dev.Render(9600, 512);
  EXPECT_EQ(out, s);
}

TEST(AudioMixerFormats, LoopingSineIsBitIdenticalAcrossTenWraps) {
  ManualDevice dev;
  const auto one = Sine16(480, 2, 48000, 1000, 0.5);  // 10 periods
  Ref<IDirectSoundBuffer8> b(dev.Make(PcmFormat(2, 48000), Bytes(one), kCtrl));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
  const auto out = dev.Render(4800, 512);
  // The buffer wraps every 480 frames while renders take 512, so wraps fall inside chunks. Output
  // sample 960 must equal source sample 0 again.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], one[i % one.size()]) << i;
  EXPECT_TRUE(an::FindClicks(an::Channel(an::FromInt16(out), 2, 0)).empty());
}

// A 22050 Hz buffer set to 44100 Hz is read twice as fast, so its 441 Hz tone comes out at 882 Hz.
// The 9600 output frames use up 8820 source frames, fewer than the 22050 in the buffer, so no loop
// point is involved.
TEST(AudioMixerFormats, DoubledFrequencyDoublesThePitch) {
  ManualDevice dev;
  const double f = 441.0;
  Ref<IDirectSoundBuffer8> b(dev.Make(PcmFormat(1, 22050), Bytes(Sine16(22050, 1, 22050, f, 0.5)), kCtrl));
  ASSERT_EQ(b->SetFrequency(44100), S_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
  std::vector<float> l, r;
  dev.RenderSides(9600, &l, &r);
  const double at2f = an::ToneDb(l, 48000, 2 * f);
  EXPECT_NEAR(at2f, kSineRms, 0.2);
  // The original pitch must be at least 40 dB down, which shows the tone has moved rather than
  // gained an octave on top.
  EXPECT_LT(an::ToneDb(l, 48000, f), at2f - 40);
  uint32_t freq = 0;
  ASSERT_EQ(b->GetFrequency(&freq), S_OK);
  EXPECT_EQ(freq, 44100u);
}

TEST(AudioMixerCursors, WriteCursorLeadsByOneChunkOfSourceBytes) {
  struct Case {
    uint32_t chunk, rate;
    uint16_t channels;
  } cases[] = {{480, 48000, 2}, {512, 22050, 1}, {480, 44100, 2}};
  for (const Case& c : cases) {
    ManualDevice dev(c.chunk);
    const auto wf = PcmFormat(c.channels, c.rate);
    Ref<IDirectSoundBuffer8> b;
    // One second of audio: after 1000 output frames neither cursor has reached the end, so write -
    // play below needs no wrap handling.
    ASSERT_EQ(dev.Create(&wf, wf.nBlockAlign * c.rate, kCtrl, &b), S_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    dev.Render(1000, 1000);
    uint32_t play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), S_OK);
    // One output chunk converted to source frames and rounded up: 512 frames at 22050 Hz are 235.2
    // source frames, so the lead is 236. For 480 frames at 44100 Hz it is exactly 441.
    const uint32_t source_frames = (c.chunk * c.rate + 47999) / 48000;
    EXPECT_EQ(write - play, source_frames * wf.nBlockAlign);
    EXPECT_EQ(play % wf.nBlockAlign, 0u);
    EXPECT_EQ(write % wf.nBlockAlign, 0u);
  }
}

TEST(AudioMixerCursors, SetPositionThenPlayStartsThereAndStopKeepsIt) {
  ManualDevice dev;
  const auto wf = PcmFormat(2, 48000);
  Ref<IDirectSoundBuffer8> b;
  ASSERT_EQ(dev.Create(&wf, 48000 * 4, kCtrl, &b), S_OK);
  // An offset equal to the buffer size is already out of range; the last byte is at size - 1.
  EXPECT_EQ(b->SetCurrentPosition(48000 * 4), DSERR_INVALIDPARAM);
  ASSERT_EQ(b->SetCurrentPosition(4000), S_OK);
  ASSERT_EQ(b->Play(0, 0, 0), S_OK);
  dev.Render(480);
  uint32_t play = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), S_OK);
  // 480 frames of 4 bytes at the output rate move the cursor by 1920 bytes, from 4000 to 5920.
  EXPECT_EQ(play, 4000u + 480 * 4);
  ASSERT_EQ(b->Stop(), S_OK);
  // Rendering goes on after Stop to show that the cursor stays put while the output still runs.
  dev.Render(960);
  uint32_t after = 0;
  ASSERT_EQ(b->GetCurrentPosition(&after, nullptr), S_OK);
  EXPECT_EQ(after, play);
}

TEST(AudioMixerLocks, RegionsAndWriteBack) {
  ManualDevice dev;
  const auto wf = PcmFormat(1, 48000);
  const uint32_t size = 4000;
  Ref<IDirectSoundBuffer8> b;
  ASSERT_EQ(dev.Create(&wf, size, kCtrl, &b), S_OK);
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // A run across the end comes in two regions.
  ASSERT_EQ(b->Lock(size - 100, 300, &p1, &n1, &p2, &n2, 0), S_OK);
  // The lock starts at byte 3900 of 4000, so 100 bytes reach the end and the other 200 continue
  // from offset 0.
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 200u);
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), S_OK);
  EXPECT_EQ(ReadBuffer(b.get(), size - 100, 100), std::string(100, '\x11'));
  EXPECT_EQ(ReadBuffer(b.get(), 0, 200), std::string(200, '\x22'));
  // The whole buffer.
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), S_OK);
  EXPECT_EQ(n1, size);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(p2, nullptr);
  // A shorter Unlock writes only its count.
  std::memset(p1, 0x33, n1);
  // All 4000 bytes were set to 0x33 through p1 but only 10 are reported. The rest must keep the
  // 0x22 of the earlier write, so changes to locked memory count only as far as Unlock says.
  ASSERT_EQ(b->Unlock(p1, 10, nullptr, 0), S_OK);
  const std::string now = ReadBuffer(b.get(), 0, 20);
  EXPECT_EQ(now.substr(0, 10), std::string(10, '\x33'));
  EXPECT_EQ(now.substr(10), std::string(10, '\x22'));
  // Bad requests.
  EXPECT_EQ(b->Lock(size, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  // The start is valid but the length exceeds the whole buffer, which even a wrapped lock cannot
  // cover.
  EXPECT_EQ(b->Lock(0, size + 2, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  char foreign[4];
  // Unlock must recognise pointers that did not come from Lock and refuse them.
  EXPECT_EQ(b->Unlock(foreign, 4, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST(AudioMixerLocks, ReadAtThePlayCursorShowsWhatWasWritten) {
  ManualDevice dev;
  const auto wf = PcmFormat(2, 48000);
  const auto s = Sine16(9600, 2, 48000, 440, 0.3);
  Ref<IDirectSoundBuffer8> b(dev.Make(wf, Bytes(s), kCtrl));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
  // 3000 frames are 12000 bytes, so the 1920-byte window read below lies well inside the
  // 38400-byte buffer and needs no wrapping in the expected string.
  dev.Render(3000);
  uint32_t play = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), S_OK);
  const std::string window = ReadBuffer(b.get(), play, 1920);
  EXPECT_EQ(window, Bytes(s).substr(play, 1920));
}

// Records the events the mixer signals, in order.
class NotifySpy {
 public:
  NotifySpy() {
    // The hook is set through a static call and captures this object, so only one spy can be in
    // use at a time and the destructor must clear it.
    Mixer::SetNotifySpyForTesting([this](const platform::Event* e) { seen.push_back(e); });
  }
  ~NotifySpy() { Mixer::SetNotifySpyForTesting(nullptr); }
  std::vector<const platform::Event*> seen;
};

// The chunk sizes cover renders much shorter than a block, shorter than a block but not aligned to
// it, and longer than four blocks. At 4097 frames a single render passes four block ends and must
// signal them in order.
TEST(AudioMixerNotify, BlockEndsFireInOrderOncePerPassAcrossWraps) {
  for (uint32_t chunk : {1u, 480u, 4097u}) {
    SCOPED_TRACE(chunk);
    ManualDevice dev;
    const auto wf = PcmFormat(2, 48000);
    const uint32_t block = 1024 * 4;  // 1024 frames
    Ref<IDirectSoundBuffer8> b;
    ASSERT_EQ(dev.Create(&wf, 8 * block, kCtrl | DSBCAPS_CTRLPOSITIONNOTIFY, &b), S_OK);
    Ref<IDirectSoundNotify> notify;
    ASSERT_EQ(b->QueryNotify(notify.out()), S_OK);
    platform::Event events[8];
    DSBPOSITIONNOTIFY pos[8];
    // Each position is the last byte of its block: i = 0 gives byte 4095, stored in pos[7]. The
    // mixer therefore has to order the positions itself.
    for (int i = 0; i < 8; ++i) pos[7 - i] = {(i + 1) * block - 1, &events[i]};  // given out of order
    ASSERT_EQ(notify->SetNotificationPositions(8, pos), S_OK);
    NotifySpy spy;
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    // 16384 + 3072 = 19456 frames pass 19 block ends, matching the 19 expected signals.
    const uint32_t frames = 8 * 1024 * 2 + 1024 * 3;  // 2 passes and 3 blocks
    std::vector<const platform::Event*> expected;
    for (int i = 0; i < 8 * 2 + 3; ++i) expected.push_back(&events[i % 8]);
    dev.Render(frames, chunk);
    // Comparing the whole sequence catches a missing, repeated or misplaced signal alike.
    EXPECT_EQ(spy.seen, expected);
    // The buffer is still looping here, and positions may not be changed while it plays.
    EXPECT_EQ(notify->SetNotificationPositions(8, pos), DSERR_INVALIDCALL);
  }
}

// The sound is 1000 frames long and is rendered in chunks of 480, so it ends 40 frames into the
// third chunk. The stop must be handled in the middle of a render, with the rest of the chunk left
// silent.
TEST(AudioMixerNotify, NaturalEndStopsAndSignalsStopOnce) {
  ManualDevice dev;
  const auto wf = PcmFormat(1, 48000);
  Ref<IDirectSoundBuffer8> b(
      dev.Make(wf, Bytes(Sine16(1000, 1, 48000, 1000, 0.5)), kCtrl | DSBCAPS_CTRLPOSITIONNOTIFY));
  Ref<IDirectSoundNotify> notify;
  ASSERT_EQ(b->QueryNotify(notify.out()), S_OK);
  platform::Event stop;
  DSBPOSITIONNOTIFY pos{DSBPN_OFFSETSTOP, &stop};
  ASSERT_EQ(notify->SetNotificationPositions(1, &pos), S_OK);
  NotifySpy spy;
  ASSERT_EQ(b->Play(0, 0, 0), S_OK);
  std::vector<float> l, r;
  dev.RenderSides(2400, &l, &r);
  // Two more chunks follow the one in which the sound ended, so a single entry shows that the stop
  // is not signalled again.
  EXPECT_EQ(spy.seen, std::vector<const platform::Event*>{&stop});
  // Preset to a value with the playing bit set, so the check cannot pass if GetStatus leaves it
  // untouched.
  uint32_t status = 0xFF;
  ASSERT_EQ(b->GetStatus(&status), S_OK);
  EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
  // Zeros past the end.
  EXPECT_TRUE(std::isinf(an::RmsDb(std::span<const float>(l).subspan(1000))));
  // Guards the silence check above: without it, a buffer that never sounded would pass too.
  EXPECT_FALSE(std::isinf(an::RmsDb(std::span<const float>(l).subspan(0, 1000))));
}

TEST(AudioMixerNotify, StopSignalsStop) {
  ManualDevice dev;
  const auto wf = PcmFormat(1, 48000);
  Ref<IDirectSoundBuffer8> b;
  ASSERT_EQ(dev.Create(&wf, 9600, kCtrl | DSBCAPS_CTRLPOSITIONNOTIFY, &b), S_OK);
  Ref<IDirectSoundNotify> notify;
  ASSERT_EQ(b->QueryNotify(notify.out()), S_OK);
  platform::Event stop;
  DSBPOSITIONNOTIFY pos{DSBPN_OFFSETSTOP, &stop};
  ASSERT_EQ(notify->SetNotificationPositions(1, &pos), S_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
  dev.Render(480);
  // Playing alone must not signal the stop event.
  EXPECT_FALSE(stop.IsSet());
  ASSERT_EQ(b->Stop(), S_OK);
  // Nothing is rendered between Stop and this check, so the signal has to come from the Stop call
  // itself.
  EXPECT_TRUE(stop.WaitFor(0));
}

TEST(AudioMixerRefusals, Table) {
  ManualDevice dev;
  const auto mono = PcmFormat(1, 48000);
  const auto stereo = PcmFormat(2, 48000);
  Ref<IDirectSoundBuffer8> plain;
  ASSERT_EQ(dev.Create(&mono, 4800, 0, &plain), S_OK);
  // The buffer was created without control flags, so each setter and each extra interface is
  // refused even though the device supports them for other buffers.
  EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetPan(100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
  Ref<IDirectSound3DBuffer> none3d;
  EXPECT_EQ(plain->Query3DBuffer(none3d.out()), E_NOINTERFACE);
  Ref<IDirectSoundNotify> none_notify;
  EXPECT_EQ(plain->QueryNotify(none_notify.out()), E_NOINTERFACE);
  EXPECT_EQ(plain->Play(0, 0, DSBPLAY_TERMINATEBY_PRIORITY), DSERR_INVALIDPARAM);

  Ref<IDirectSoundBuffer8> b;
  // 3-D placement takes mono sources; the same flag on a mono buffer is accepted in the 3-D tests.
  EXPECT_EQ(dev.Create(&stereo, 4800, DSBCAPS_CTRL3D, &b), DSERR_INVALIDPARAM);
  auto bad = mono;
  bad.wBitsPerSample = 24;
  bad.nBlockAlign = 3;
  EXPECT_EQ(dev.Create(&bad, 4800, 0, &b), DSERR_BADFORMAT);
  auto odd_rate = mono;
  // One below 100 Hz, the lowest rate DirectSound allows.
  odd_rate.nSamplesPerSec = 99;
  EXPECT_EQ(dev.Create(&odd_rate, 4800, 0, &b), DSERR_BADFORMAT);
  // Stereo 16-bit frames take 4 bytes and 4801 leaves a remainder of 1, so the size is not a whole
  // number of frames.
  EXPECT_EQ(dev.Create(&stereo, 4801, 0, &b), DSERR_INVALIDPARAM);
  EXPECT_EQ(dev.Create(&stereo, 0, 0, &b), DSERR_INVALIDPARAM);
  DSBUFFERDESC d{};
  // The descriptor is filled by hand because the Create helper sets dwSize to the real struct
  // size.
  d.dwSize = 36;
  d.dwBufferBytes = 4800;
  d.lpwfxFormat = &mono;
  EXPECT_EQ(dev.ds()->CreateSoundBuffer(&d, b.out(), nullptr), DSERR_INVALIDPARAM);

  // Caps reported are the flags in force; LOCDEFER becomes a location.
  Ref<IDirectSoundBuffer8> flagged;
  const uint32_t flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2;
  ASSERT_EQ(dev.Create(&mono, 4800, flags, &flagged), S_OK);
  DSBCAPS caps{};
  // dwSize is still 0 here. The caller must fill it in before GetCaps will write anything useful.
  EXPECT_EQ(flagged->GetCaps(&caps), DSERR_INVALIDPARAM);
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(flagged->GetCaps(&caps), S_OK);
  // LOCSOFTWARE was not asked for; the layer adds it to report where the buffer ended up.
  EXPECT_EQ(caps.dwFlags, flags | DSBCAPS_LOCSOFTWARE);
  EXPECT_EQ(caps.dwBufferBytes, 4800u);

  // Hooks: a failing creation, a refused hardware location.
  FailNextCreateBufferForTesting(DSERR_ALLOCATED);
  // The injected failure is used up by this one call: the creation right after it succeeds.
  EXPECT_EQ(dev.Create(&mono, 4800, 0, &b), DSERR_ALLOCATED);
  EXPECT_EQ(dev.Create(&mono, 4800, DSBCAPS_LOCHARDWARE, &b), S_OK);
  RefuseHardwareLocationForTesting(true);
  EXPECT_NE(dev.Create(&mono, 4800, DSBCAPS_LOCHARDWARE, &b), S_OK);
  // The switch takes no device, so it is turned back off to keep it from reaching later tests.
  RefuseHardwareLocationForTesting(false);

  EXPECT_EQ(dev.ds()->SetCooperativeLevel(platform::WindowHandle::kNone, 2), DSERR_INVALIDPARAM);
  // The made-up handle 7 is accepted, so the call does not depend on a live window, while kNone is
  // refused.
  EXPECT_EQ(dev.ds()->SetCooperativeLevel(static_cast<platform::WindowHandle>(7), 2), S_OK);
  // ManualDevice has already initialized the device in its constructor.
  EXPECT_EQ(dev.ds()->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
}

TEST(AudioMixerRefusals, LostBufferAndRemovedDevice) {
  ManualDevice dev;
  const auto mono = PcmFormat(1, 48000);
  Ref<IDirectSoundBuffer8> b(dev.Make(mono, Bytes(Sine16(4800, 1, 48000, 1000, 0.5)), kCtrl));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
  LoseAllBuffersForTesting(dev.ds());
  uint32_t status = 0;
  ASSERT_EQ(b->GetStatus(&status), S_OK);
  // The whole status is compared: losing the buffer also clears the playing and looping bits.
  EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  EXPECT_EQ(b->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  ASSERT_EQ(b->Restore(), S_OK);
  ASSERT_EQ(b->GetStatus(&status), S_OK);
  // Restore brings the buffer back stopped and, as the read below shows, zeroed. The caller has to
  // write the samples again and call Play.
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(ReadBuffer(b.get(), 0, 9600), std::string(9600, '\0'));

  DSCAPS caps{};
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(dev.ds()->GetCaps(&caps), S_OK);
  EXPECT_EQ(caps.dwFlags & DSCAPS_EMULDRIVER, 0u);
  const uint32_t needed = DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYSTEREO | DSCAPS_SECONDARY16BIT | DSCAPS_SECONDARYMONO |
                          DSCAPS_SECONDARYSTEREO;
  EXPECT_EQ(caps.dwFlags & needed, needed);
  SetCapsForTesting(DSCAPS_EMULDRIVER);
  ASSERT_EQ(dev.ds()->GetCaps(&caps), S_OK);
  EXPECT_EQ(caps.dwFlags, DSCAPS_EMULDRIVER);
  // The override is not tied to a device, so it is undone before the test goes on.
  SetCapsForTesting(-1);
  caps.dwSize = 95;
  EXPECT_EQ(dev.ds()->GetCaps(&caps), DSERR_INVALIDPARAM);
  // The valid size is put back so that the next refusal can only be due to the removed device and
  // not to the struct size.
  caps.dwSize = sizeof(caps);
  RemoveDeviceForTesting(dev.ds());
  EXPECT_EQ(dev.ds()->GetCaps(&caps), DSERR_NODRIVER);
}

// The 3-D stage: distance gains and placement.
TEST(AudioMixer3D, DistanceTable) {
  // The expected gain is min / (min + rolloff * (d - min)), with d held between the minimum 1 and
  // the maximum 10. Rolloff 2 at distance 2 gives 1 / (1 + 2) = 1/3. Distance 11 counts as 10, or
  // gives 0 when muting is on; exactly 10 is not yet muted. Rolloff 0 switches the falloff off.
  struct Case {
    float rolloff;
    float distance;
    bool mute;
    double gain;
  } cases[] = {
      {1, 0.5f, false, 1}, {1, 1, false, 1},         {1, 2, false, 0.5}, {2, 2, false, 1.0 / 3},
      {1, 10, false, 0.1}, {2, 10, false, 1.0 / 19}, {0, 10, false, 1},  {1, 11, false, 0.1},
      {1, 11, true, 0},    {2, 11, false, 1.0 / 19}, {1, 10, true, 0.1}, {0, 0.5f, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rolloff " << c.rolloff << " at " << c.distance << " mute " << c.mute);
    DS3DLISTENER listener = DefaultListener();
    listener.flRolloffFactor = c.rolloff;
    DS3DBUFFER b = Default3DBuffer();
    b.flMinDistance = 1;
    b.flMaxDistance = 10;
    // Straight ahead of the listener, so only distance acts and both side gains stay at 1.
    b.vPosition = {0, 0, c.distance};
    const Gains3D g = Compute3D(listener, b, c.mute);
    EXPECT_NEAR(g.distance, c.gain, 1e-6);
    EXPECT_EQ(g.left, 1.0f);
    EXPECT_EQ(g.right, 1.0f);
  }
}

TEST(AudioMixer3D, PlacementRendered) {
  // All positions are at distance 1, so the levels show direction alone. A source fully to one
  // side leaves the other exactly silent. At 30 degrees the far side drops to a gain of about
  // 0.541, or -5.33 dB, while the near side stays at full level.
  struct Case {
    D3DVECTOR position;
    double left_db;
    double right_db;
  } cases[] = {
      {{0, 0, 1}, 0, 0},
      {{1, 0, 0}, -1000, 0},
      {{-1, 0, 0}, 0, -1000},
      {{0.5f, 0, 0.8660254f}, -5.33, 0},  // 30 degrees to the right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << "," << c.position.z);
    ManualDevice dev;
    Ref<IDirectSoundBuffer8> b(
        dev.Make(PcmFormat(1, 48000), Bytes(Sine16(4800, 1, 48000, 1000, 0.5)), DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME));
    Ref<IDirectSound3DBuffer> b3;
    ASSERT_EQ(b->Query3DBuffer(b3.out()), S_OK);
    ASSERT_EQ(b3->SetPosition(c.position.x, c.position.y, c.position.z, DS3D_IMMEDIATE), S_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    std::vector<float> l, r;
    dev.RenderSides(4800, &l, &r);
    for (auto [want, have] : {std::pair{c.left_db, an::RmsDb(l)}, std::pair{c.right_db, an::RmsDb(r)}}) {
      if (want < -200) {
        EXPECT_TRUE(std::isinf(have)) << have;
      } else {
        EXPECT_NEAR(have - kSineRms, want, 0.02);
      }
    }
  }
  // Degenerate orientations count as straight ahead.
  DS3DLISTENER listener = DefaultListener();
  // With top equal to front the listener has no usable right-hand axis. The source at x = 1 would
  // otherwise silence the left side, so gains of 1 on both sides show the fallback.
  listener.vOrientTop = listener.vOrientFront;
  DS3DBUFFER b = Default3DBuffer();
  b.vPosition = {1, 0, 0};
  const Gains3D g = Compute3D(listener, b, false);
  EXPECT_EQ(g.left, 1.0f);
  EXPECT_EQ(g.right, 1.0f);
}

TEST(AudioMixer3D, DeferredSettingsApplyTogetherAtCommit) {
  ManualDevice dev;
  // The listener is reached through the primary buffer, which is created without a size or a
  // format.
  DSBUFFERDESC pd{};
  pd.dwSize = sizeof(pd);
  pd.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  Ref<IDirectSoundBuffer8> primary;
  ASSERT_EQ(dev.ds()->CreateSoundBuffer(&pd, primary.out(), nullptr), S_OK);
  Ref<IDirectSound3DListener> listener;
  ASSERT_EQ(primary->QueryListener(listener.out()), S_OK);
  Ref<IDirectSoundBuffer8> a(dev.Make(PcmFormat(1, 48000), Bytes(Sine16(4800, 1, 48000, 1000, 0.5)), DSBCAPS_CTRL3D));
  // A different pitch from the first buffer, so that each can be measured on its own in the mixed
  // output.
  Ref<IDirectSoundBuffer8> b(dev.Make(PcmFormat(1, 48000), Bytes(Sine16(4800, 1, 48000, 1500, 0.5)), DSBCAPS_CTRL3D));
  Ref<IDirectSound3DBuffer> a3, b3;
  ASSERT_EQ(a->Query3DBuffer(a3.out()), S_OK);
  ASSERT_EQ(b->Query3DBuffer(b3.out()), S_OK);
  ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), S_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
  ASSERT_EQ(a3->SetPosition(4, 0, 0, DS3D_DEFERRED), S_OK);
  ASSERT_EQ(b3->SetPosition(-2, 0, 0, DS3D_DEFERRED), S_OK);
  std::vector<float> l, r;
  dev.RenderSides(4800, &l, &r);
  // The deferred positions must not be heard yet: both tones are still centred at full level.
  EXPECT_NEAR(an::ToneDb(l, 48000, 1000), kSineRms, 0.1);
  EXPECT_NEAR(an::ToneDb(r, 48000, 1500), kSineRms, 0.1);
  EXPECT_EQ(InspectBufferForTesting(a.get()).applied3d.vPosition.x, 0.0f);
  ASSERT_EQ(listener->CommitDeferredSettings(), S_OK);
  dev.RenderSides(4800, &l, &r);
  // The first source is now fully to the right. A bound is used instead of isinf because the left
  // side still carries the other tone.
  EXPECT_LT(an::ToneDb(l, 48000, 1000), -60);
  // Distance 4 gives a gain of 1/4, or -12.04 dB; the second source at distance 2 gets 1/2, or
  // -6.02 dB.
  EXPECT_NEAR(an::ToneDb(r, 48000, 1000), kSineRms - 20 * std::log10(4.0), 0.1);
  EXPECT_NEAR(an::ToneDb(l, 48000, 1500), kSineRms - 20 * std::log10(2.0), 0.1);
  EXPECT_LT(an::ToneDb(r, 48000, 1500), -60);
  const BufferStateForTesting sa = InspectBufferForTesting(a.get());
  EXPECT_EQ(sa.applied3d.vPosition.x, 4.0f);
  EXPECT_NEAR(sa.distance_gain, 0.25, 1e-6);
  EXPECT_EQ(sa.left_3d, 0.0f);
}

// Raw pointers are used instead of Ref so that the test decides the order of release itself.
TEST(AudioMixerLifetime, ReleaseInAnyOrder) {
  ManualSink sink;
  SetSinkForTesting(&sink);
  IDirectSound8* ds = nullptr;
  ASSERT_EQ(CreateDirectSound8(&ds), S_OK);
  ASSERT_EQ(ds->Initialize(nullptr), S_OK);
  SetSinkForTesting(nullptr);
  DSBUFFERDESC pd{};
  pd.dwSize = sizeof(pd);
  pd.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  IDirectSoundBuffer8* primary = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&pd, &primary, nullptr), S_OK);
  IDirectSound3DListener* listener = nullptr;
  ASSERT_EQ(primary->QueryListener(&listener), S_OK);
  const auto wf = PcmFormat(1, 48000);
  DSBUFFERDESC d{};
  d.dwSize = sizeof(d);
  d.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_CTRLPOSITIONNOTIFY;
  d.dwBufferBytes = 960;
  d.lpwfxFormat = &wf;
  IDirectSoundBuffer8* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), S_OK);
  IDirectSound3DBuffer* b3 = nullptr;
  ASSERT_EQ(b->Query3DBuffer(&b3), S_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
  // Device first, then the primary before its listener, the buffer before
  // its 3-D interface; the output keeps rendering in between.
  ds->Release();
  std::vector<int16_t> out(960);
  // The device pointer is already released, yet its buffer is still looping on the sink, so this
  // render must not touch freed state.
  sink.Render(480, out.data());
  primary->Release();
  b->Release();
  sink.Render(480, out.data());
  // The listener must keep working after the primary buffer it came from has been released.
  EXPECT_EQ(listener->CommitDeferredSettings(), S_OK);
  listener->Release();
  // The 3-D interface likewise outlives the caller's reference to its buffer and must still accept
  // calls.
  EXPECT_EQ(b3->SetPosition(1, 0, 0, DS3D_IMMEDIATE), S_OK);
  b3->Release();
  // Only once the last interface is gone must the output have been stopped; the local sink is
  // destroyed right after this.
  EXPECT_FALSE(sink.started());
}

}  // namespace
}  // namespace orvex::test
