// The sound device: creation against the layer's capabilities, driver
// description and formats; the listener; the registry; the update pass
// with its order, ducking and silent buffer.
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/err_log.h"
#include "platform/audio/sink.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/result.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/audio/audio_analysis.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_env.h"

namespace hvsl {
namespace {

namespace pa = platform::audio;
namespace an = orvex::test::audio;

// Creates the sound device on a sink the tests pump by hand, with hooks that stand in for the
// driver's capabilities and properties, and checks result codes, buffers, listener, registry and
// the order of the update pass. A test edits desc_, calls Create and then drives Update, moving
// clock_ itself where a fade has to progress. The sink and the hooks are global to the audio
// layer, so the destructor puts the defaults back for the next test. The device lives inside
// memory_ and has to be destroyed before that block is replaced.
class DeviceTest : public testing::Test {
 protected:
  DeviceTest() : system_(&orvex::test::kProgramSystemParams) {
    pa::SetSinkForTesting(&sink_);
    desc_.window = static_cast<platform::WindowHandle>(1);
  }
  ~DeviceTest() override {
    // The device goes first, while the sink and hooks it was created with are still in place.
    Destroy();
    pa::SetSinkForTesting(nullptr);
    pa::SetPropertySetForTesting(nullptr);
    pa::SetCapsForTesting(-1);
  }

  int32_t Create() {
    // Comes before memory_ is reassigned, since the old device sits in that block.
    Destroy();
    const size_t size = HvslGetDeviceWorkSize(&desc_);
    // Units of max_align_t give the block the strictest standard alignment. The extra unit makes
    // up for the division rounding down.
    memory_ = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
    return HvslCreateDevice(&device_, &desc_, memory_.get(), size);
  }
  void Destroy() {
    // Null is accepted, so the first Create of a test can come through here. Clearing the pointer
    // afterwards keeps the destructor from destroying the device twice.
    HvslDestroyDevice(device_);
    device_ = nullptr;
  }
  void HookProperty(uint32_t type) {
    property_.type = type;
    // The layer is handed the fixture's own object, which therefore has to stay alive until the
    // destructor removes the hook.
    pa::SetPropertySetForTesting(&property_);
  }
  // The caller gets a borrowed pointer: it must not release it, nor keep it past the life of the
  // device.
  pa::IDirectSound8* ds() {
    pa::IDirectSound8* d = device_->GetDirectSound();
    d->Release();  // the device keeps its own reference
    return d;
  }

  orvex::test::FakeClock clock_{1000};
  orvex::test::ScopedSystem system_;
  pa::ManualSink sink_;
  pa::PropertySetForTesting property_;
  HvslDeviceDesc desc_;
  std::unique_ptr<std::max_align_t[]> memory_;
  HvslSoundDevice* device_ = nullptr;
};

TEST_F(DeviceTest, CreationTable) {
  // Exactly the capabilities creation insists on. The cases take away one bit at a time, and the
  // full set alone is enough.
  const uint32_t all = pa::DSCAPS_PRIMARY16BIT | pa::DSCAPS_PRIMARYSTEREO | pa::DSCAPS_SECONDARY16BIT |
                       pa::DSCAPS_SECONDARYMONO | pa::DSCAPS_SECONDARYSTEREO;
  struct Case {
    const char* name;
    // 64 bits wide so that -1 cannot be mistaken for a 32-bit capability mask.
    int64_t caps;  // -1: the layer's own
    uint32_t flags;
    int16_t channels;
    int32_t result;
  } cases[] = {
      {"default", -1, 0, 2, 0},
      {"emulated without 0x100", pa::DSCAPS_EMULDRIVER, 0, 2, -4},
      {"emulated with 0x100", pa::DSCAPS_EMULDRIVER, 0x100, 2, 0},
      {"no PRIMARY16BIT", all & ~pa::DSCAPS_PRIMARY16BIT, 0, 2, -4},
      {"no PRIMARYSTEREO", all & ~pa::DSCAPS_PRIMARYSTEREO, 0, 2, -4},
      {"no SECONDARY16BIT", all & ~pa::DSCAPS_SECONDARY16BIT, 0, 2, -4},
      {"no SECONDARYMONO", all & ~pa::DSCAPS_SECONDARYMONO, 0, 2, -4},
      {"no SECONDARYSTEREO", all & ~pa::DSCAPS_SECONDARYSTEREO, 0, 2, -4},
      {"exactly the needed caps", all, 0, 2, 0},
      {"channels 3", -1, 0, 3, -4},
      {"channels 7", -1, 0, 7, -4},
      {"channels 4", -1, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pa::SetCapsForTesting(c.caps);
    desc_.flags = c.flags;
    desc_.channels = c.channels;
    EXPECT_EQ(Create(), c.result);
    // A failed creation must also leave the device pointer null.
    EXPECT_EQ(device_ != nullptr, c.result == 0);
  }
  pa::SetCapsForTesting(-1);
  // The last case left 4 channels; with 2 again, only the 3-D algorithm can be the reason for a
  // refusal.
  desc_.channels = 2;
  desc_.algorithm3D = 4;
  EXPECT_EQ(Create(), kHvslInvalidArgument);
  desc_.algorithm3D = 2;
  ASSERT_EQ(Create(), 0);
  EXPECT_EQ(*device_->Get3DAlgorithm(), pa::DS3DALG_HRTF_FULL);
  // A device that is already running refuses a second Initialize; the update test shows it working
  // again after Shutdown.
  EXPECT_EQ(device_->Initialize(desc_), kHvslInUse);
  EXPECT_EQ(device_->GetDriverKind(), 3);
  EXPECT_STREQ(device_->GetDescription(), "manual: test output");
}

TEST_F(DeviceTest, WorkMemoryAndArguments) {
  const size_t size = HvslGetDeviceWorkSize(&desc_);
  EXPECT_EQ(size % 16, 0u);
  EXPECT_GE(size, sizeof(HvslSoundDevice));
  auto memory = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
  // A non-null start value, never dereferenced, shows that the failing call itself clears the
  // pointer.
  HvslSoundDevice* out = reinterpret_cast<HvslSoundDevice*>(0x1);
  // One byte short of the reported size is already refused.
  EXPECT_EQ(HvslCreateDevice(&out, &desc_, memory.get(), size - 1), -5);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<HvslSoundDevice*>(0x1);
  EXPECT_EQ(HvslCreateDevice(&out, &desc_, nullptr, size), -5);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(HvslCreateDevice(nullptr, &desc_, memory.get(), size), -5);
  ASSERT_EQ(HvslCreateDevice(&out, &desc_, memory.get(), size), 0);
  HvslDestroyDevice(out);
  HvslDestroyDevice(nullptr);
}

TEST_F(DeviceTest, DriverKindsAndOutputFormats) {
  // A VxD driver has the output format set on the primary buffer.
  HookProperty(pa::DIRECTSOUNDDEVICE_TYPE_VXD);
  desc_.channels = 6;
  desc_.sampleRate = 44100;
  ASSERT_EQ(Create(), 0);
  EXPECT_EQ(device_->GetDriverKind(), 2);
  int sets = 0;
  pa::WAVEFORMATEXTENSIBLE f = pa::PrimaryFormatForTesting(ds(), &sets);
  EXPECT_EQ(sets, 1);
  // Six channels need the extensible format. Its cbSize of 22 is what it adds to WAVEFORMATEX, the
  // mask 0x3F has one bit per speaker, and 6 channels of 2 bytes make blocks of 12.
  EXPECT_EQ(f.Format.wFormatTag, pa::WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(f.Format.cbSize, 22);
  EXPECT_EQ(f.dwChannelMask, 0x3Fu);
  EXPECT_EQ(f.Format.nBlockAlign, 12);
  EXPECT_EQ(f.Format.nAvgBytesPerSec, 44100u * 12);
  EXPECT_EQ(f.SubFormat, pa::KSDATAFORMAT_SUBTYPE_PCM);

  // An emulated one too; a WDM driver leaves the primary format alone.
  HookProperty(pa::DIRECTSOUNDDEVICE_TYPE_EMULATED);
  desc_.channels = 2;
  ASSERT_EQ(Create(), 0);
  EXPECT_EQ(device_->GetDriverKind(), 1);
  pa::PrimaryFormatForTesting(ds(), &sets);
  // Still 1 after a second creation, because the count belongs to the new device's primary buffer.
  EXPECT_EQ(sets, 1);
  HookProperty(pa::DIRECTSOUNDDEVICE_TYPE_WDM);
  ASSERT_EQ(Create(), 0);
  pa::PrimaryFormatForTesting(ds(), &sets);
  EXPECT_EQ(sets, 0);
  // Flag 0x200 is not set in this test, so no silent buffer was made.
  EXPECT_EQ(device_->silent_buffer().buffer(), nullptr);

  // Unknown driver type, no property set, a description outside its block.
  HookProperty(7);
  EXPECT_EQ(Create(), kHvslNoResource);
  // Clears the previous fault so that each creation meets just one.
  property_ = {};
  property_.absent = true;
  pa::SetPropertySetForTesting(&property_);
  EXPECT_EQ(Create(), kHvslNoResource);
  property_ = {};
  property_.description_outside = true;
  pa::SetPropertySetForTesting(&property_);
  EXPECT_EQ(Create(), kHvslNoResource);
  EXPECT_EQ(device_, nullptr);
}

TEST_F(DeviceTest, SilentBufferOnWdmWith0x200) {
  desc_.flags = 0x200;
  desc_.sampleRate = 48000;
  desc_.bitsPerSample = 8;
  desc_.channels = 2;
  ASSERT_EQ(Create(), 0);
  pa::IDirectSoundBuffer8* silent = device_->silent_buffer().buffer();
  ASSERT_NE(silent, nullptr);
  pa::DSBCAPS caps{};
  // DirectSound requires the structure size to be filled in before GetCaps.
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(silent->GetCaps(&caps), pa::S_OK);
  // 48000 frames of 2 one-byte samples are 96000 bytes a second; a quarter of that, 24000 bytes,
  // is 250 ms.
  EXPECT_EQ(caps.dwBufferBytes, 48000u * 2 / 4);
  uint32_t status = 0;
  ASSERT_EQ(silent->GetStatus(&status), pa::S_OK);
  EXPECT_EQ(status, pa::DSBSTATUS_PLAYING | pa::DSBSTATUS_LOOPING);

  // Lost: restored and refilled (0x80 for 8-bit) at the next update.
  pa::LoseAllBuffersForTesting(ds());
  ASSERT_EQ(silent->GetStatus(&status), pa::S_OK);
  EXPECT_EQ(status, pa::DSBSTATUS_BUFFERLOST);
  ASSERT_EQ(device_->Update(0), 0);
  ASSERT_EQ(silent->GetStatus(&status), pa::S_OK);
  EXPECT_EQ(status & pa::DSBSTATUS_BUFFERLOST, 0u);
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // With the entire-buffer flag the offset and size are ignored, so p1 and n1 cover the whole
  // buffer.
  ASSERT_EQ(silent->Lock(0, 0, &p1, &n1, &p2, &n2, pa::DSBLOCK_ENTIREBUFFER), pa::S_OK);
  // 8-bit PCM is unsigned with its midpoint at 0x80, so zeros would not be silence.
  EXPECT_EQ(std::string(static_cast<char*>(p1), n1), std::string(n1, '\x80'));
  // Nothing was written, hence a length of 0.
  silent->Unlock(p1, 0, p2, 0);
}

TEST_F(DeviceTest, ListenerChecksAndCommit) {
  SoundListener l;
  EXPECT_EQ(HvslSoundDevice().SetListener(l, 1), -1);
  ASSERT_EQ(Create(), 0);
  // With no flag bits nothing is selected, and that counts as success.
  EXPECT_EQ(device_->SetListener(l, 0), 0);
  // Refused values change nothing, NaN and infinities included.
  l.position = {1, 2, 3, 0};
  // Bits 0x10, 0x20 and 0x40 select distance, rolloff and Doppler factor. Each case also sets bit
  // 0x1 with a good position, so one bad value must keep the position from being stored too.
  struct Case {
    float distance, rolloff, doppler;
    uint32_t flags;
  } refused[] = {
      {1, 10.5f, 1, 0x21}, {0, 1, 1, 0x11},        {1, 1, -0.1f, 0x41},    {NAN, 1, 1, 0x11},
      {1, NAN, 1, 0x21},   {1, 1, INFINITY, 0x41}, {INFINITY, 1, 1, 0x11},
  };
  for (const Case& c : refused) {
    l.distanceFactor = c.distance;
    l.rolloffFactor = c.rolloff;
    l.dopplerFactor = c.doppler;
    EXPECT_EQ(device_->SetListener(l, c.flags), -5) << c.flags;
  }
  SoundListener now;
  ASSERT_EQ(device_->GetListener(&now), 0);
  EXPECT_EQ(now.position.x, 0.0f);
  EXPECT_EQ(now.front.z, -1.0f);

  l = SoundListener{};
  l.position = {1, 2, 3, 0};
  l.rolloffFactor = 2;
  ASSERT_EQ(device_->SetListener(l, 0x21), 0);
  pa::DS3DLISTENER layer = pa::CommittedListenerForTesting(ds());
  // SetListener only records the values; the layer still holds the old position until an update
  // commits them.
  EXPECT_EQ(layer.vPosition.z, 0.0f);
  EXPECT_EQ(layer.vOrientFront.z, 1.0f);  // the reset front (0, 0, -1), negated
  // A non-zero mask runs just the parts it names. Bit 0x1 does not include the listener commit,
  // 0x1000000 does.
  ASSERT_EQ(device_->Update(0x1), 0);
  EXPECT_EQ(pa::CommittedListenerForTesting(ds()).vPosition.z, 0.0f);
  ASSERT_EQ(device_->Update(0x1000000), 0);
  layer = pa::CommittedListenerForTesting(ds());
  EXPECT_EQ(layer.vPosition.x, 1.0f);
  EXPECT_EQ(layer.vPosition.y, 2.0f);
  // The z axis changes sign on the way to DirectSound, whose coordinates are left-handed: 3
  // becomes -3.
  EXPECT_EQ(layer.vPosition.z, -3.0f);
  EXPECT_EQ(layer.flRolloffFactor, 2.0f);
  EXPECT_EQ(device_->GetDistanceFactor(), 1.0f);
}

// Writes its passes to a log shared by the players of a test, so the order across players can be
// read from one vector. on_update runs inside the update pass and lets a test look at the device
// halfway through.
class FakePlayer : public IHvslDevicePlayer {
 public:
  FakePlayer(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void CommandPass() override { log_->push_back("command " + name_); }
  void UpdatePass() override {
    log_->push_back("update " + name_);
    if (on_update) on_update();
  }
  std::function<void()> on_update;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// The empty command pass writes nothing, so stream players appear in the log with their updates
// alone.
class StreamPlayer : public FakePlayer {
 public:
  using FakePlayer::FakePlayer;
  void CommandPass() override {}
};

TEST_F(DeviceTest, Registry) {
  std::vector<std::string> log;
  FakePlayer effect("effect", &log), multi("multi", &log), stranger("stranger", &log);
  StreamPlayer s0("s0", &log), s1("s1", &log), s2("s2", &log), s3("s3", &log), s4("s4", &log);
  EXPECT_EQ(HvslSoundDevice().RegisterEffectPlayer(&effect), kHvslNotInitialized);
  ASSERT_EQ(Create(), 0);
  EXPECT_EQ(device_->RegisterEffectPlayer(nullptr), kHvslInvalidArgument);
  EXPECT_EQ(device_->RegisterEffectPlayer(&effect), 0);
  EXPECT_EQ(device_->RegisterEffectPlayer(&stranger), kHvslInUse);
  // Success returns the slot number, 0 to 3, so callers have to test for a negative value rather
  // than for non-zero.
  EXPECT_EQ(device_->RegisterStreamPlayer(&s0), 0);
  EXPECT_EQ(device_->RegisterStreamPlayer(&s1), 1);
  EXPECT_EQ(device_->RegisterStreamPlayer(&s2), 2);
  EXPECT_EQ(device_->RegisterStreamPlayer(&s3), 3);
  EXPECT_EQ(device_->RegisterStreamPlayer(&s4), kHvslInUse);
  EXPECT_EQ(device_->RegisterMultiStreamPlayer(&multi), 0);
  EXPECT_EQ(device_->UnregisterStreamPlayer(&stranger), kHvslInvalidArgument);
  EXPECT_EQ(device_->UnregisterStreamPlayer(nullptr), kHvslInvalidArgument);
  EXPECT_EQ(device_->UnregisterStreamPlayer(&s1), 1);
  // Slot 1 was just freed and is handed out again, while the other slots keep their numbers.
  EXPECT_EQ(device_->RegisterStreamPlayer(&s4), 1);
  EXPECT_EQ(device_->UnregisterEffectPlayer(&effect), 0);
  EXPECT_EQ(device_->UnregisterEffectPlayer(&effect), kHvslInvalidArgument);
  EXPECT_EQ(device_->UnregisterMultiStreamPlayer(&multi), 0);
  EXPECT_TRUE(log.empty());  // registration never calls a player
}

TEST_F(DeviceTest, UpdateOrderAndSlots) {
  // Makes the device create the silent buffer that the callback below reads through.
  desc_.flags = 0x200;
  ASSERT_EQ(Create(), 0);
  std::vector<std::string> log;
  FakePlayer effect("effect", &log), multi("multi", &log);
  StreamPlayer s0("s0", &log), s1("s1", &log), s2("s2", &log), s3("s3", &log);
  ASSERT_EQ(device_->RegisterEffectPlayer(&effect), 0);
  for (StreamPlayer* s : {&s0, &s1, &s2, &s3}) ASSERT_GE(device_->RegisterStreamPlayer(s), 0);
  ASSERT_EQ(device_->RegisterMultiStreamPlayer(&multi), 0);

  // The passes see the listener commit, the ducking and the silent buffer
  // in the documented order.
  SoundListener l;
  l.position = {5, 0, 0, 0};
  ASSERT_EQ(device_->SetListener(l, 1), 0);
  pa::LoseAllBuffersForTesting(ds());
  std::vector<float> seen_x;
  bool silent_lost_during_update = false;
  effect.on_update = [&] {
    seen_x.push_back(pa::CommittedListenerForTesting(ds()).vPosition.x);
    uint32_t status = 0;
    device_->silent_buffer().buffer()->GetStatus(&status);
    silent_lost_during_update = (status & pa::DSBSTATUS_BUFFERLOST) != 0;
    device_->AddDuckRequest(1);  // taken by this same pass's ducking step
  };
  ASSERT_EQ(device_->SetDucking(0.5f, 0, 0), 0);
  ASSERT_EQ(device_->Update(0), 0);
  const std::vector<std::string> expected = {"command effect", "command multi", "update effect", "update s0",
                                             "update s1",      "update s2",     "update s3",     "update multi"};
  EXPECT_EQ(log, expected);
  // The position set before the update is already committed when the first update pass runs.
  EXPECT_EQ(seen_x, std::vector<float>{5.0f});
  // The buffer is still lost during the player's pass and restored once Update returns, so its
  // service comes after the players.
  EXPECT_TRUE(silent_lost_during_update);
  uint32_t status = 0;
  device_->silent_buffer().buffer()->GetStatus(&status);
  EXPECT_EQ(status & pa::DSBSTATUS_BUFFERLOST, 0u);
  EXPECT_EQ(device_->GetDuckGain(), 1.0f);  // read at the next pass's start
  // Another run of the callback would add a second duck request.
  effect.on_update = nullptr;
  log.clear();
  // Stream slots are selected from bit 8 up: 0x100 << 2 names slot 2 and no other player.
  ASSERT_EQ(device_->Update(0x100 << 2), 0);
  EXPECT_EQ(log, std::vector<std::string>{"update s2"});
  // The request made in the previous pass shows now, and the changed flag is set for this one pass
  // only.
  EXPECT_EQ(device_->GetDuckGain(), 0.5f);
  EXPECT_TRUE(device_->GetDuckGainChanged());
  log.clear();
  // The multi-stream player's bit runs both its command pass and its update pass.
  ASSERT_EQ(device_->Update(0x10000), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"command multi", "update multi"}));
  EXPECT_FALSE(device_->GetDuckGainChanged());

  // Without players: ticks, commits and services only.
  ASSERT_EQ(device_->Shutdown(), 0);
  EXPECT_EQ(device_->Update(0), kHvslNotInitialized);
  // The device can be started again in the same memory. The log staying empty below shows that
  // Shutdown dropped all registrations.
  ASSERT_EQ(device_->Initialize(desc_), 0);
  log.clear();
  ASSERT_EQ(device_->Update(0), 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(DeviceTest, DuckingFadesAndRenders) {
  EXPECT_EQ(HvslSoundDevice().SetDucking(0.8f, 100, 500), -1);
  ASSERT_EQ(Create(), 0);
  // Levels outside 0 to 1 and NaN are refused, and so are an attack of 1001 ms and a release of
  // 10001 ms.
  for (auto [level, attack, release] :
       {std::tuple{1.5f, 100u, 500u}, std::tuple{NAN, 100u, 500u}, std::tuple{-0.1f, 100u, 500u},
        std::tuple{0.8f, 1001u, 500u}, std::tuple{0.8f, 100u, 10001u}}) {
    EXPECT_EQ(device_->SetDucking(level, attack, release), -5);
  }
  ASSERT_EQ(device_->SetDucking(0.8f, 100, 500), 0);

  // A 48 kHz sine whose volume follows the ducking gain.
  const auto wf = pa::WAVEFORMATEX{pa::WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
  // 4800 samples hold exactly 100 periods of 1000 Hz, so the looping buffer has no jump at its
  // seam.
  std::vector<int16_t> sine(4800);
  for (size_t i = 0; i < sine.size(); ++i)
    sine[i] = static_cast<int16_t>(16384 * std::sin(2 * M_PI * 1000 * i / 48000.0));
  pa::DSBUFFERDESC d{};
  d.dwSize = sizeof(d);
  // SetVolume needs a buffer created with volume control.
  d.dwFlags = pa::DSBCAPS_CTRLVOLUME;
  d.dwBufferBytes = 9600;
  d.lpwfxFormat = &wf;
  pa::IDirectSoundBuffer8* b = nullptr;
  ASSERT_EQ(ds()->CreateSoundBuffer(&d, &b, nullptr), pa::S_OK);
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, pa::DSBLOCK_ENTIREBUFFER), pa::S_OK);
  std::memcpy(p1, sine.data(), n1);
  b->Unlock(p1, n1, p2, 0);
  ASSERT_EQ(b->Play(0, 0, pa::DSBPLAY_LOOPING), pa::S_OK);
  // Renders 100 ms, one full loop, and returns its level relative to the source sine: 0 dB means
  // unattenuated.
  auto level_now = [&] {
    EXPECT_EQ(b->SetVolume(GainToVolume(device_->GetDuckGain())), pa::S_OK);
    std::vector<int16_t> out(4800 * 2);
    sink_.Render(4800, out.data());
    return an::RmsDb(an::Channel(an::FromInt16(out), 2, 0)) - an::RmsDb(an::FromInt16(sine));
  };

  device_->AddDuckRequest(1);
  // Requests are counted. The second raises the count to 2 without starting another fade, and both
  // have to be withdrawn before the gain recovers.
  device_->AddDuckRequest(1);
  ASSERT_EQ(device_->Update(0), 0);  // one fade to 0.8 over 100 ms starts
  clock_.Advance(50);
  ASSERT_EQ(device_->Update(0), 0);
  // Half of the 100 ms attack: 1 - 0.2 * 50 / 100 = 0.9.
  EXPECT_FLOAT_EQ(device_->GetDuckGain(), 0.9f);
  clock_.Advance(50);
  ASSERT_EQ(device_->Update(0), 0);
  // 20 * log10(0.8) is about -1.94 dB.
  EXPECT_NEAR(level_now(), -1.94, 0.05);
  device_->AddDuckRequest(-1);
  ASSERT_EQ(device_->Update(0), 0);  // one still ducks: nothing starts
  clock_.Advance(200);
  ASSERT_EQ(device_->Update(0), 0);
  EXPECT_FLOAT_EQ(device_->GetDuckGain(), 0.8f);
  device_->AddDuckRequest(-1);
  ASSERT_EQ(device_->Update(0), 0);  // the count reaches 0: back over 500 ms
  clock_.Advance(250);
  ASSERT_EQ(device_->Update(0), 0);
  // Half of the 500 ms release: 0.8 + 0.2 * 250 / 500 = 0.9.
  EXPECT_FLOAT_EQ(device_->GetDuckGain(), 0.9f);
  clock_.Advance(250);
  ASSERT_EQ(device_->Update(0), 0);
  EXPECT_NEAR(level_now(), 0.0, 0.01);
  // The test owns this buffer and gives it back while the device still exists.
  b->Release();
}

TEST_F(DeviceTest, NoOutputFallbackIsLoggedOnce) {
  // Removes the fixture's sink, and the next line clears the variable that could choose another,
  // so that creation has to open real output.
  pa::SetSinkForTesting(nullptr);
  orvex::test::ScopedEnv no_choice("ORVEX_AUDIO_SINK", nullptr);
  std::vector<std::string> lines;
  SetErrLogTapForTesting([&](const char* text) { lines.push_back(text); });
  {
    // A driver name SDL does not know makes opening fail, yet the device must still be created.
    // The variable returns to its old value at the end of the block.
    orvex::test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    ASSERT_EQ(Create(), 0);
  }
  ASSERT_EQ(Create(), 0);  // the next device opens the dummy driver again
  // The tap refers to the local vector, so it is taken out before that goes away.
  SetErrLogTapForTesting(nullptr);
  int count = 0;
  for (const std::string& l : lines) {
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    if (l.rfind("audio output unavailable: ", 0) == 0) {
      ++count;
      EXPECT_NE(l.find("no-such-driver"), std::string::npos) << l;
      EXPECT_EQ(l.back(), '\n');
    }
  }
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace hvsl
