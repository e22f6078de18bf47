// The streamed-sound voice with its worker, spooler and feeder threads, on
// a hand-rendered output.
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/sink.h"
#include "platform/step_clock.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/stream_voice.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/audio/audio_analysis.h"
#include "tools/mkdata/writers/sound/hwvs_writer.h"
#include "tools/mkdata/writers/sound/vorbis_writer.h"

namespace hvsl {
namespace {

namespace pa = platform::audio;
namespace an = orvex::test::audio;
using std::chrono::milliseconds;
using Voice = CHvslStreamVoice;

// A centred mono stream's volume at full level: the pan law's -3.01 dB.
constexpr int32_t kFull = -301;

std::string ToneStream(uint32_t seconds) {
  std::vector<int16_t> pcm(48000 * seconds);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 500 * i / 48000.0));
  std::string ogg;
  EXPECT_TRUE(mkdata::EncodeVorbis(pcm, 1, 48000, {}, &ogg));
  return mkdata::WrapHwvs(ogg, {});
}

// A step clock, when a test asks for one, installed before the system and
// the voice start their threads; it runs on in the machine's time for the
// shut-down and goes after everything else.
struct VoiceStepClock {
  explicit VoiceStepClock(bool on) : clock(on ? std::make_unique<platform::StepClock>() : nullptr) {
    if (clock) platform::SetClockForTesting(clock.get());
  }
  ~VoiceStepClock() {
    if (clock) platform::SetClockForTesting(nullptr);
  }
  std::unique_ptr<platform::StepClock> clock;
};

class StreamVoiceTest : public testing::Test {
 protected:
  explicit StreamVoiceTest(bool step_clock = false)
      : step_(step_clock), system_(&orvex::test::kProgramSystemParams), ring_(262144), stream_(ToneStream(3)) {
    pa::SetSinkForTesting(&sink_);
    desc_.window = static_cast<platform::WindowHandle>(1);
    desc_.sampleRate = 48000;
    const size_t size = HvslGetDeviceWorkSize(&desc_);
    memory_ = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
    EXPECT_EQ(HvslCreateDevice(&device_, &desc_, memory_.get(), size), 0);
    voice_ = std::make_unique<Voice>(device_);
    HvslStreamVoiceSetup setup;
    setup.ring = ring_.data();
    setup.ringBytes = static_cast<uint32_t>(ring_.size());
    EXPECT_EQ(voice_->Create(setup), 0);
    EXPECT_EQ(file_.OpenMemory(stream_.data(), static_cast<uint32_t>(stream_.size())), 0);
  }
  ~StreamVoiceTest() override {
    if (step_.clock) step_.clock->Release();
    voice_.reset();
    HvslDestroyDevice(device_);
    pa::SetSinkForTesting(nullptr);
  }
  HvslStreamCommand PlayCommand(uint32_t flags = 0, int32_t loops = 0) {
    HvslStreamCommand c;
    c.flags = HvslStreamCommand::kPlay;
    file_.AddRef();
    c.play.file = &file_;
    c.play.flags = flags;
    c.play.loops = loops;
    return c;
  }
  // Waits (at most 3 s) until the state satisfies `done`.
  template <typename Done>
  bool WaitState(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done(voice_->GetState())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
  }
  void Render(int chunks) {
    std::vector<int16_t> chunk(480 * 2);
    for (int i = 0; i < chunks; ++i) {
      sink_.Render(480, chunk.data());
      for (int16_t s : chunk) out_.push_back(s / 32768.0f);
      std::this_thread::sleep_for(milliseconds(2));
    }
  }
  int32_t BufferVolume() {
    pa::IDirectSoundBuffer8* b = voice_->stream_buffer().buffer();
    return b != nullptr ? pa::InspectBufferForTesting(b).volume : 1;
  }

  VoiceStepClock step_;
  orvex::test::ScopedSystem system_;
  pa::ManualSink sink_;
  HvslDeviceDesc desc_;
  std::unique_ptr<std::max_align_t[]> memory_;
  HvslSoundDevice* device_ = nullptr;
  std::vector<uint8_t> ring_;
  std::string stream_;
  CHvslStrFile file_;
  std::unique_ptr<Voice> voice_;
  std::vector<float> out_;
};

TEST_F(StreamVoiceTest, EmptyCommandsAndIdleStops) {
  HvslStreamCommand none;
  EXPECT_EQ(voice_->Submit(none, true), 0);
  EXPECT_EQ(voice_->GetState(), 0u);
  HvslStreamCommand stop;
  stop.flags = HvslStreamCommand::kStop;
  stop.stop.fade = 500;
  EXPECT_EQ(voice_->Submit(stop, true), 0);
  EXPECT_EQ(voice_->WaitIdle(true), 0);
  EXPECT_EQ(voice_->GetState(), 0u);
  EXPECT_EQ(voice_->main_fade_duration(), 0.0f);
  HvslStreamStatus status;
  EXPECT_EQ(voice_->GetStatus(nullptr, nullptr), -5);
  EXPECT_EQ(voice_->GetStatus(&status, nullptr), 0);
  voice_->Destroy();
  EXPECT_EQ(voice_->Submit(stop, true), -3);
  EXPECT_EQ(voice_->GetStatus(&status, nullptr), -3);
}

TEST_F(StreamVoiceTest, PlayPausedStopFadeAndABadUnit) {
  ASSERT_EQ(voice_->Submit(PlayCommand(0x10), true), 0);
  EXPECT_NE(voice_->GetState() & 0x3, 0u);
  ASSERT_TRUE(WaitState([](uint32_t s) { return s == (Voice::kPlaying | Voice::kPaused); }));
  EXPECT_EQ(file_.IsReferenced(), true);  // the loader holds it

  HvslStreamCommand stop;
  stop.flags = HvslStreamCommand::kStop;
  stop.stop.fade = 45000;
  ASSERT_EQ(voice_->Submit(stop, true), 0);
  ASSERT_EQ(voice_->WaitIdle(true), 0);
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(voice_->main_fade_duration(), 30000.0f);
  EXPECT_NE(voice_->GetState() & Voice::kFadingOut, 0u);

  ASSERT_EQ(voice_->Submit(PlayCommand(0xC000), true), 0);
  ASSERT_TRUE(WaitState([](uint32_t s) { return s == Voice::kFailed; }));
  EXPECT_FALSE(file_.IsReferenced());  // the old sound stopped, the command's reference given back
  // The next submit clears the failure.
  HvslStreamCommand volume;
  volume.flags = HvslStreamCommand::kSoundVolume;
  volume.soundVolume.value = 0.5f;
  ASSERT_EQ(voice_->Submit(volume, true), 0);
  EXPECT_EQ(voice_->GetState() & Voice::kFailed, 0u);
}

TEST_F(StreamVoiceTest, PauseFadeThenResumeAtOnce) {
  ASSERT_EQ(voice_->Submit(PlayCommand(0, -1), true), 0);
  ASSERT_TRUE(WaitState([](uint32_t s) { return (s & 0x3) == Voice::kPlaying; }));
  HvslStreamCommand pause;
  pause.flags = HvslStreamCommand::kPause;
  pause.pauseFade = 200;
  ASSERT_EQ(voice_->Submit(pause, true), 0);
  ASSERT_TRUE(WaitState([](uint32_t s) { return (s & Voice::kPaused) != 0; }));
  // A sound-volume fade begun while paused waits for the resume.
  HvslStreamCommand volume;
  volume.flags = HvslStreamCommand::kSoundVolume;
  volume.soundVolume = {0.5f, 1000};
  ASSERT_EQ(voice_->Submit(volume, true), 0);
  std::this_thread::sleep_for(milliseconds(150));
  HvslStreamStatus status;
  ASSERT_EQ(voice_->GetStatus(&status, nullptr), 0);
  EXPECT_EQ(status.soundVolume, 1.0f);

  HvslStreamCommand resume;
  resume.flags = HvslStreamCommand::kResume;
  ASSERT_EQ(voice_->Submit(resume, true), 0);
  ASSERT_TRUE(WaitState([](uint32_t s) { return (s & Voice::kPaused) == 0; }));
  out_.clear();
  Render(5);
  EXPECT_GT(an::PeakDb(out_), -20.0);
}

TEST_F(StreamVoiceTest, ResumeWithoutFadeDuringAPauseFadeAppliesTheVolume) {
  ASSERT_EQ(voice_->Submit(PlayCommand(0, -1), true), 0);
  ASSERT_TRUE(WaitState([](uint32_t s) { return (s & 0x3) == Voice::kPlaying; }));
  HvslStreamCommand pause;
  pause.flags = HvslStreamCommand::kPause;
  pause.pauseFade = 2000;
  ASSERT_EQ(voice_->Submit(pause, true), 0);
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_LT(BufferVolume(), kFull);
  HvslStreamCommand resume;
  resume.flags = HvslStreamCommand::kResume;
  ASSERT_EQ(voice_->Submit(resume, true), 0);
  ASSERT_EQ(voice_->WaitIdle(true), 0);
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(BufferVolume(), kFull);
  EXPECT_EQ(voice_->GetState() & (Voice::kPausing | Voice::kPaused), 0u);
}

TEST_F(StreamVoiceTest, DuckedVoiceFollowsTheDeviceDuckGain) {
  ASSERT_EQ(device_->SetDucking(0.8f, 0, 0), 0);
  ASSERT_EQ(voice_->Submit(PlayCommand(0x400, -1), true), 0);
  ASSERT_TRUE(WaitState([](uint32_t s) { return (s & 0x3) == Voice::kPlaying; }));
  EXPECT_EQ(BufferVolume(), kFull);
  device_->AddDuckRequest(1);
  device_->Update(0);  // takes the request
  device_->Update(0);  // reports the new gain
  ASSERT_TRUE(device_->GetDuckGainChanged());
  ASSERT_EQ(voice_->Submit(HvslStreamCommand{}, true), 0);  // empty: still refreshes
  ASSERT_EQ(voice_->WaitIdle(true), 0);
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(BufferVolume(), kFull + static_cast<int32_t>(2000 * std::log10(0.8f)));  // -1.94 dB
}

// On the step clock: 10 ms of audio moves it 10 ms once the threads rest.
class StreamVoiceOnClockTest : public StreamVoiceTest {
 protected:
  StreamVoiceOnClockTest() : StreamVoiceTest(true) {}
  void Steps(int count) {
    std::vector<int16_t> chunk(480 * 2);
    for (int i = 0; i < count; ++i) {
      device_->Update(0);
      sink_.Render(480, chunk.data());
      ASSERT_TRUE(step_.clock->Advance(10)) << "a thread of the voice did not come to rest";
    }
  }
  float PlayerVolume() {
    HvslStreamStatus status;
    EXPECT_EQ(voice_->GetStatus(&status, nullptr), 0);
    return status.playerVolume;
  }
};

// A player fade on a voice that plays nothing does not wake its worker
// every 30 ms: the fade still runs on the clock, the status reads where it
// stands, and a sound started after it plays at the level it reached.
TEST_F(StreamVoiceOnClockTest, PlayerFadeOfASilentVoiceDoesNotWakeTheWorker) {
  HvslStreamCommand fade;
  fade.flags = HvslStreamCommand::kPlayerVolume;
  fade.playerVolume.value = 0.5f;
  fade.playerVolume.fade = 500;
  ASSERT_EQ(voice_->Submit(fade, true), 0);
  ASSERT_TRUE(step_.clock->WaitUntilRested());
  const uint64_t turns = voice_->worker_turns();
  Steps(25);
  EXPECT_EQ(voice_->worker_turns(), turns) << "worker turns during 250 ms of a silent voice's fade";
  EXPECT_NEAR(PlayerVolume(), 0.75f, 1e-4f) << "half-way through the fade";
  Steps(30);
  EXPECT_EQ(PlayerVolume(), 0.5f);
  EXPECT_EQ(voice_->worker_turns(), turns);

  ASSERT_EQ(voice_->Submit(PlayCommand(), true), 0);
  for (int i = 0; i < 300 && (voice_->GetState() & 0x3) != Voice::kPlaying; ++i) Steps(1);
  ASSERT_EQ(voice_->GetState() & 0x3, Voice::kPlaying);
  EXPECT_EQ(BufferVolume(), kFull + static_cast<int32_t>(2000 * std::log10(0.5f))) << "-6.02 dB";
}

TEST_F(StreamVoiceTest, StreamEndReturnsTheVoiceToIdle) {
  ASSERT_EQ(voice_->Submit(PlayCommand(), true), 0);
  ASSERT_TRUE(WaitState([](uint32_t s) { return (s & 0x3) == Voice::kPlaying; }));
  Render(330);  // 3.3 s of output
  ASSERT_TRUE(WaitState([](uint32_t s) { return s == 0; }));
  EXPECT_FALSE(file_.IsReferenced());
}

// The stream's end is found by the first query after the chunk that played
// its last sample (as the voice tracks ask before each status), not when
// the feeder next wakes at the end of the block the data ends in (up to
// 200 ms later); the voice then goes idle with no further output.
TEST_F(StreamVoiceTest, StreamEndIsFoundByTheFirstQueryAfterTheLastSample) {
  ASSERT_EQ(voice_->Submit(PlayCommand(), true), 0);
  ASSERT_TRUE(WaitState([](uint32_t s) { return (s & 0x3) == Voice::kPlaying; }));
  int ended = -1;
  for (int chunk = 0; chunk < 500 && ended < 0; ++chunk) {
    Render(1);
    voice_->NoticeEnd();
    if (voice_->stream_buffer().GetStatus(nullptr, nullptr, nullptr, nullptr) == CHvslStreamBuffer::kStopped) {
      ended = chunk;
    }
  }
  size_t last = out_.size();
  while (last > 0 && out_[last - 1] == 0.0f) --last;
  ASSERT_GT(last, 48000u * 2) << "the stream sounded";
  const int last_chunk = static_cast<int>((last - 1) / (480 * 2));
  EXPECT_GE(ended, last_chunk) << "found before its last sample played";
  EXPECT_LE(ended, last_chunk + 1) << "found " << ended - last_chunk << " chunks of 10 ms after its last sample";
  ASSERT_TRUE(WaitState([](uint32_t s) { return s == 0; }));
  EXPECT_FALSE(file_.IsReferenced());
}

}  // namespace
}  // namespace hvsl
