// The streamed-sound voice with its worker, spooler and feeder threads, on
// a hand-rendered output.
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/sink.h"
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

class StreamVoiceTest : public testing::Test {
 protected:
  StreamVoiceTest() : system_(&orvex::test::kProgramSystemParams), ring_(262144), stream_(ToneStream(3)) {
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
