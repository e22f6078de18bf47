// The streaming buffer with its feeder thread, on a hand-rendered output
// that runs about five times faster than real time.
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/sink.h"
#include "platform/step_clock.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/stream_buffer.h"
#include "tests/foundation/system_test_support.h"
#include "tests/sound/hvsl/scripted_loader.h"
#include "tests/support/audio/audio_analysis.h"

namespace hvsl {
namespace {

namespace pa = platform::audio;
namespace an = orvex::test::audio;
using std::chrono::milliseconds;
using test::ScriptedLoader;

std::vector<int16_t> Sine(uint32_t rate, uint32_t frames, double hz, double amplitude) {
  std::vector<int16_t> s(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    s[i] = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate)));
  }
  return s;
}

// Stereo frames that never sound as silence: the left sample counts the
// frame (1000, 1001, ... wrapping before 31000), the right one is its
// negation, so the output shows which source frame played where.
std::vector<int16_t> Counting(uint32_t frames) {
  std::vector<int16_t> s(size_t{frames} * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    s[2 * i] = static_cast<int16_t>(1000 + i % 30000);
    s[2 * i + 1] = static_cast<int16_t>(-s[2 * i]);
  }
  return s;
}

class StreamBufferTest : public testing::Test {
 protected:
  StreamBufferTest() : system_(&orvex::test::kProgramSystemParams), ring_(1 << 20) {
    pa::SetSinkForTesting(&sink_);
    desc_.window = static_cast<platform::WindowHandle>(1);
    desc_.sampleRate = 48000;
    const size_t size = HvslGetDeviceWorkSize(&desc_);
    memory_ = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
    EXPECT_EQ(HvslCreateDevice(&device_, &desc_, memory_.get(), size), 0);
    ds_ = device_->GetDirectSound();
    EXPECT_EQ(spooler_.SetBuffer(ring_.data(), 262144), 0);
  }
  ~StreamBufferTest() override {
    buffer_.Detach();
    spooler_.ReleaseBuffer();
    if (ds_ != nullptr) ds_->Release();
    HvslDestroyDevice(device_);
    pa::SetSinkForTesting(nullptr);
  }
  static void OnEvent(uint32_t event, uint32_t value, void* user) {
    auto* self = static_cast<StreamBufferTest*>(user);
    std::lock_guard<std::mutex> lock(self->events_mutex_);
    self->events_.emplace_back(event, value);
  }
  // Loaders outlive the test body: the fixture stops the reader first.
  ScriptedLoader& Keep(std::unique_ptr<ScriptedLoader> loader) {
    loaders_.push_back(std::move(loader));
    return *loaders_.back();
  }
  int Count(uint32_t event) {
    std::lock_guard<std::mutex> lock(events_mutex_);
    int n = 0;
    for (const auto& e : events_) n += e.first == event;
    return n;
  }
  HRESULT Start(CHvslStrLoader* loader, int32_t loops, uint32_t options = 0) {
    EXPECT_EQ(buffer_.Attach(ds_, 0), 0);
    buffer_.SetCallback(&StreamBufferTest::OnEvent, this);
    EXPECT_EQ(spooler_.Start(loader, 0, 0, 0xFFFFFFFFu), 0);
    return buffer_.Start(&spooler_, 0, 0.0f, loops, options, 0, nullptr);
  }
  // Renders 10 ms chunks, 2 ms of real time each, until the state leaves
  // `while_state` or `max_chunks` have gone by.
  void Render(int max_chunks, int while_state = -1) {
    std::vector<int16_t> chunk(480 * 2);
    for (int i = 0; i < max_chunks; ++i) {
      if (while_state >= 0 && buffer_.GetStatus(nullptr, nullptr, nullptr, nullptr) != uint32_t(while_state)) return;
      sink_.Render(480, chunk.data());
      for (int16_t s : chunk) out_.push_back(s / 32768.0f);
      std::this_thread::sleep_for(milliseconds(2));
    }
  }
  // The rendered frames as int16 pairs.
  std::vector<int16_t> OutSamples() const {
    std::vector<int16_t> samples(out_.size());
    for (size_t i = 0; i < out_.size(); ++i) samples[i] = static_cast<int16_t>(std::lround(out_[i] * 32768.0f));
    return samples;
  }
  // Runs of silent frames between sounding ones (leading and trailing
  // silence not counted): their lengths in frames.
  std::vector<size_t> SilentGaps() const {
    const std::vector<int16_t> s = OutSamples();
    std::vector<size_t> gaps;
    size_t run = 0;
    bool sounded = false;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
      if (s[i] == 0 && s[i + 1] == 0) {
        ++run;
        continue;
      }
      if (sounded && run != 0) gaps.push_back(run);
      sounded = true;
      run = 0;
    }
    return gaps;
  }
  size_t LastSoundFrame() const {
    const std::vector<float> left = an::Channel(out_, 2, 0);
    size_t last = 0;
    for (size_t i = 0; i < left.size(); ++i) {
      if (left[i] != 0.0f) last = i;
    }
    return last;
  }

  orvex::test::ScopedSystem system_;
  pa::ManualSink sink_;
  HvslDeviceDesc desc_;
  std::unique_ptr<std::max_align_t[]> memory_;
  HvslSoundDevice* device_ = nullptr;
  pa::IDirectSound8* ds_ = nullptr;
  std::vector<uint8_t> ring_;
  CHvslSpooler spooler_;
  CHvslStreamBuffer buffer_;
  std::mutex events_mutex_;
  std::vector<std::pair<uint32_t, uint32_t>> events_;
  std::vector<float> out_;
  std::vector<std::unique_ptr<ScriptedLoader>> loaders_;
};

TEST_F(StreamBufferTest, BlockSizesAndAttach) {
  EXPECT_EQ(buffer_.Attach(nullptr, 0), pa::E_POINTER);
  EXPECT_EQ(buffer_.Attach(ds_, 4), pa::E_INVALIDARG);
  EXPECT_EQ(buffer_.Attach(ds_, 21), pa::E_INVALIDARG);
  ASSERT_EQ(buffer_.Attach(ds_, 0), 0);
  EXPECT_EQ(buffer_.block_count(), 8u);
  EXPECT_EQ(buffer_.Pause(true), 1);  // stopped: nothing to do
  struct Case {
    uint32_t rate, channels, block, ring;
  } cases[] = {{44100, 2, 34816, 278528}, {48000, 2, 37888, 303104}, {22050, 1, 8704, 69632}};
  for (const Case& c : cases) {
    ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(c.rate * 3, c.channels * 2, 0, c.rate));
    ASSERT_EQ(Start(&loader, 0), 0) << c.rate;
    EXPECT_EQ(buffer_.block_bytes(), c.block) << c.rate;
    EXPECT_EQ(buffer_.buffer_bytes(), c.ring) << c.rate;
    buffer_.Stop();
    spooler_.Stop();
  }
  // Too slow a stream for one 256-frame unit per block.
  ScriptedLoader& slow = Keep(std::make_unique<ScriptedLoader>(3000, 2, 0, 1000));
  EXPECT_EQ(Start(&slow, 0), pa::E_UNEXPECTED);
}

TEST_F(StreamBufferTest, ShortLoopSectionRefusesLoopsButPlaysOnce) {
  ScriptedLoader& loader =
      Keep(std::make_unique<ScriptedLoader>(Sine(48000, 96000, 440, 0.5), 1, 90000, 48000));  // 6000-frame loop
  EXPECT_EQ(Start(&loader, 2), pa::E_UNEXPECTED);
  buffer_.Stop();
  spooler_.Stop();
  ASSERT_EQ(Start(&loader, 0), 0);
  Render(400, CHvslStreamBuffer::kPlaying);
  EXPECT_NEAR(static_cast<double>(LastSoundFrame()), 96000.0, 480.0);
}

TEST_F(StreamBufferTest, StreamShorterThanTheRingPlaysOnceAndStops) {
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(Sine(48000, 24000, 440, 0.5), 1, 0, 48000));
  loader.no_loop_ = true;
  ASSERT_EQ(Start(&loader, 0), 0);
  Render(300, CHvslStreamBuffer::kPlaying);
  Render(30);
  EXPECT_EQ(buffer_.GetStatus(nullptr, nullptr, nullptr, nullptr), CHvslStreamBuffer::kStopped);
  EXPECT_NEAR(static_cast<double>(LastSoundFrame()), 24000.0, 480.0);
}

TEST_F(StreamBufferTest, TwoLoopsPlayTheDataThenTheLoopSectionTwice) {
  // 2 s of data, the loop from 0.2 s: 1.8 s, longer than the 1.58 s ring.
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(Sine(48000, 96000, 480, 0.5), 1, 9600, 48000));
  ASSERT_EQ(Start(&loader, 2), 0);
  Render(900, CHvslStreamBuffer::kPlaying);
  Render(20);
  EXPECT_EQ(Count(4), 2);
  EXPECT_EQ(Count(2), 2);
  EXPECT_NEAR(static_cast<double>(LastSoundFrame()), 96000.0 + 2 * 86400.0, 480.0);
}

TEST_F(StreamBufferTest, EndlessLoopRunsUntilStopped) {
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(Sine(48000, 96000, 480, 0.5), 1, 9600, 48000));
  ASSERT_EQ(Start(&loader, -1), 0);
  Render(500);
  EXPECT_EQ(buffer_.GetStatus(nullptr, nullptr, nullptr, nullptr), CHvslStreamBuffer::kPlaying);
  EXPECT_GE(Count(2), 1);
  buffer_.Stop();
  EXPECT_EQ(buffer_.GetStatus(nullptr, nullptr, nullptr, nullptr), CHvslStreamBuffer::kStopped);
}

TEST_F(StreamBufferTest, MeterReadsTheMeanMagnitudeAtThePlayCursor) {
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(Sine(48000, 96000, 750, 0.5), 1, 0, 48000));
  ASSERT_EQ(Start(&loader, -1), 0);
  Render(30);
  float level = 0;
  int32_t loops = 0;
  uint32_t progress = 0;
  uint64_t frames = 0;
  EXPECT_EQ(buffer_.GetStatus(&loops, &progress, &frames, &level), CHvslStreamBuffer::kPlaying);
  EXPECT_NEAR(level, 0.318, 0.01);
  EXPECT_EQ(loops, -1);
  EXPECT_NEAR(frames, 14400.0, 480.0 * 48000 / 48000);
  EXPECT_NEAR(progress, 1500.0, 60.0);
}

TEST_F(StreamBufferTest, PauseAndResume) {
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(Sine(48000, 96000, 480, 0.5), 1, 0, 48000));
  ASSERT_EQ(Start(&loader, -1, 1), 0);  // started paused
  EXPECT_EQ(Count(0), 2);
  EXPECT_EQ(buffer_.GetStatus(nullptr, nullptr, nullptr, nullptr), CHvslStreamBuffer::kPaused);
  Render(5);
  EXPECT_LT(an::PeakDb(out_), -90.0);
  EXPECT_EQ(buffer_.Pause(true), 1);
  EXPECT_EQ(buffer_.Pause(false), 0);
  out_.clear();
  Render(5);
  EXPECT_GT(an::PeakDb(out_), -12.0);
}

TEST_F(StreamBufferTest, RemovedDeviceFails) {
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(Sine(48000, 96000, 480, 0.5), 1, 0, 48000));
  ASSERT_EQ(Start(&loader, -1), 0);
  Render(5);
  pa::RemoveDeviceForTesting(ds_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (buffer_.GetStatus(nullptr, nullptr, nullptr, nullptr) != CHvslStreamBuffer::kFailed &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(buffer_.GetStatus(nullptr, nullptr, nullptr, nullptr), CHvslStreamBuffer::kFailed);
}

TEST_F(StreamBufferTest, SpoolerThatNeverFillsFailsTheStartAfterTwoSecondsOnTheClock) {
  // On a step clock: the start's 10 ms waits move it, and the reader (4
  // bytes a read, 100 ms a read) sleeps on it, so the ring never fills
  // however fast or slow the machine runs.
  platform::StepClock clock;
  platform::SetClockForTesting(&clock);
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(48000 * 10, 2, 0, 48000));
  loader.slow_ms_ = 100;
  loader.max_read_ = 4;
  const uint32_t start = clock.NowMs();
  EXPECT_EQ(Start(&loader, 0), pa::E_FAIL);
  const uint32_t took = clock.NowMs() - start;
  // It gives up at the first look at or after 2 s; it looks every 10 ms.
  EXPECT_GE(took, CHvslStreamBuffer::kStartWaitMs);
  EXPECT_LT(took, CHvslStreamBuffer::kStartWaitMs + 10);
  clock.Release();
  buffer_.Stop();
  spooler_.Stop();
  platform::SetClockForTesting(nullptr);
}

TEST_F(StreamBufferTest, UnderrunPlaysSilenceThenGoesOnWithoutLosingData) {
  // 4 s: the ring and the buffer hold about 2.9 s, so a reader stalled
  // right after the start runs the buffer dry while the stream plays.
  const std::vector<int16_t> source = Counting(192000);
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(source, 2, 0, 48000));
  loader.no_loop_ = true;
  ASSERT_EQ(Start(&loader, 0), 0);
  loader.stall_ = true;
  Render(400);
  EXPECT_EQ(buffer_.GetStatus(nullptr, nullptr, nullptr, nullptr), CHvslStreamBuffer::kPlaying);
  // The last 0.5 s rendered are the underrun's silence.
  ASSERT_GT(out_.size(), 48000u);
  EXPECT_LT(an::PeakDb(std::vector<float>(out_.end() - 48000, out_.end())), -90.0);
  loader.stall_ = false;
  Render(600, CHvslStreamBuffer::kPlaying);
  Render(30);
  EXPECT_EQ(buffer_.GetStatus(nullptr, nullptr, nullptr, nullptr), CHvslStreamBuffer::kStopped);

  // Every source frame sounded once and in order, with silence (whole
  // blocks of it) only where the reader stalled.
  const std::vector<int16_t> got = OutSamples();
  size_t next = 0, misplaced = 0;
  for (size_t i = 0; i + 1 < got.size(); i += 2) {
    if (got[i] == 0 && got[i + 1] == 0) continue;
    if (next >= 192000 || got[i] != source[2 * next] || got[i + 1] != source[2 * next + 1]) ++misplaced;
    ++next;
  }
  EXPECT_EQ(misplaced, 0u);
  EXPECT_EQ(next, 192000u);
  const std::vector<size_t> gaps = SilentGaps();
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_GE(gaps[0], size_t{buffer_.block_bytes() / 4});
}

TEST_F(StreamBufferTest, LostBufferPlaysSilenceThenGoesOn) {
  // 90,000 frames: the loop's wrap is also the counter's.
  const std::vector<int16_t> source = Counting(90000);
  ScriptedLoader& loader = Keep(std::make_unique<ScriptedLoader>(source, 2, 0, 48000));
  ASSERT_EQ(Start(&loader, -1), 0);
  Render(20);
  EXPECT_GT(an::PeakDb(out_), -40.0);
  {
    // The feeder restores a lost buffer as soon as it wakes; held here, it
    // cannot before these 50 ms are rendered, and they must be silence.
    std::lock_guard<platform::RecursiveLock> hold(buffer_.lock_for_testing());
    pa::LoseAllBuffersForTesting(ds_);
    out_.clear();
    Render(5);
    ASSERT_FALSE(out_.empty());
    EXPECT_LT(an::PeakDb(out_), -90.0) << "a lost buffer sounds nothing";
  }
  // The feeder looks for a lost buffer whenever it wakes, at the latest
  // every 250 ms; it restores, refills and restarts the buffer in one step
  // under its lock, so once the buffer reads as restored, taking the lock
  // waits for the rest of that step.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (uint32_t status = pa::DSBSTATUS_BUFFERLOST; status & pa::DSBSTATUS_BUFFERLOST;) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the lost buffer was never restored";
    std::this_thread::sleep_for(milliseconds(5));
    std::lock_guard<platform::RecursiveLock> hold(buffer_.lock_for_testing());
    ASSERT_EQ(buffer_.buffer()->GetStatus(&status), 0);
  }
  // Within a second of output the stream sounds again and keeps going.
  out_.clear();
  Render(100);
  EXPECT_EQ(buffer_.GetStatus(nullptr, nullptr, nullptr, nullptr), CHvslStreamBuffer::kPlaying);
  ASSERT_GT(out_.size(), 48000u);
  EXPECT_GT(an::PeakDb(std::vector<float>(out_.end() - 48000, out_.end())), -40.0);
  // What sounds after the silence is the stream itself: each frame follows
  // the one before it in the source (the loop wraps to its start).
  const std::vector<int16_t> got = OutSamples();
  size_t first = 0;
  while (first + 1 < got.size() && got[first] == 0) first += 2;
  size_t breaks = 0;
  for (size_t i = first + 2; i + 1 < got.size(); i += 2) {
    const int expected = got[i - 2] == 30999 ? 1000 : got[i - 2] + 1;
    if (got[i] != expected || got[i + 1] != -got[i]) ++breaks;
  }
  EXPECT_EQ(breaks, 0u);
}

}  // namespace
}  // namespace hvsl
