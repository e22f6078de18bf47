// A device on a hand-rendered output with a fake clock, an effect player
// on it, and helpers that build banks and render in 10 ms steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/sink.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/effect_player.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/audio/audio_analysis.h"
#include "tests/support/fake_clock.h"
#include "tools/mkdata/writers/sound/bank_writer.h"

namespace hvsl::test {

namespace pa = platform::audio;

// Turns synthetic waves into rendered samples without real time or a sound card. The constructor
// opens a device on a ManualSink, and a test calls CreatePlayer once player_desc_ is as it wants
// it. Bind builds a bank from the waves and hands it to the player, PlayCue queues a play, and
// Step drives clock, device and sink together and appends to out_. The player lives in
// player_memory_ and on the device, so it is destroyed before either of them goes.
inline std::vector<int16_t> Sine(uint32_t rate, uint32_t frames, double hz, double amplitude, uint32_t channels = 1) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
    for (uint32_t c = 0; c < channels; ++c) s[static_cast<size_t>(i) * channels + c] = v;
  }
  return s;
}

inline std::vector<float> Slice(const std::vector<float>& v, size_t start, size_t n) {
  // Both ends are limited to the vector: of 9600 elements, start 9000 and n 4800 give 600, and a
  // start past the end gives none.
  start = std::min(start, v.size());
  return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(start),
                            v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), start + n)));
}

inline mkdata::BankWave ToneWave(double hz, uint32_t frames, double amplitude = 0.5, uint32_t rate = 48000) {
  mkdata::BankWave w;
  w.rate = rate;
  w.samples = Sine(rate, frames, hz, amplitude);
  return w;
}

inline mkdata::BankCue OneWaveCue(mkdata::BankWave wave) {
  mkdata::BankCue c;
  c.waves.push_back(std::move(wave));
  return c;
}

class EffectHarness : public testing::Test {
 protected:
  EffectHarness() : system_(&orvex::test::kProgramSystemParams) {
    // The sink is installed before the device is created, so that the device opens this output.
    pa::SetSinkForTesting(&sink_);
    desc_.window = static_cast<platform::WindowHandle>(1);
    desc_.sampleRate = 48000;
    const size_t size = HvslGetDeviceWorkSize(&desc_);
    // The element type provides the alignment that plain byte storage would not promise, and the +
    // 1 rounds the element count up.
    device_memory_ = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
    EXPECT_EQ(HvslCreateDevice(&device_, &desc_, device_memory_.get(), size), 0);
    player_desc_.bankSetCount = 2;
    player_desc_.banksPerSet = 4;
    player_desc_.voiceCount = 16;
    player_desc_.requestCount2D = 32;
    player_desc_.requestCount3D = 16;
  }
  ~EffectHarness() override {
    DestroyPlayer();
    HvslDestroyDevice(device_);
    pa::SetSinkForTesting(nullptr);
  }

  int32_t CreatePlayer() {
    // The old player lies in player_memory_, so it must be destroyed before the assignment below
    // frees that block. On the first call player_ is still null.
    DestroyPlayer();
    const size_t size = HvslGetEffectPlayerWorkSize(&player_desc_);
    player_memory_ = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
    return HvslCreateEffectPlayer(&player_, device_, &player_desc_, player_memory_.get(), size);
  }
  void DestroyPlayer() {
    HvslDestroyEffectPlayer(player_);
    player_ = nullptr;
  }
  // Keeps the bank alive with the harness.
  int32_t Bind(const mkdata::BankSpec& spec, uint32_t set = 0, uint32_t slot = 0) {
    // The player receives pointers into the BuiltBank, and the unique_ptr keeps that object in
    // place when banks_ grows.
    banks_.push_back(std::make_unique<mkdata::BuiltBank>(mkdata::BuildBank(spec)));
    return BindBuilt(*banks_.back(), set, slot);
  }
  int32_t BindBuilt(const mkdata::BuiltBank& bank, uint32_t set = 0, uint32_t slot = 0) {
    HvslBankData data;
    data.header = bank.header.data();
    data.waves = bank.waves.data();
    data.headerBytes = static_cast<uint32_t>(bank.header.size());
    data.waveBytes = static_cast<uint32_t>(bank.waves.size());
    return player_->BindBank(set, slot, data);
  }
  // One 10 ms step: the clock, the device's update, 480 rendered frames.
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) {
      // The clock moves first so that the update sees the new time. The 480 frames match its 10 ms
      // at 48000 Hz.
      clock_.Advance(10);
      device_->Update(0);
      std::vector<int16_t> chunk(480 * 2);
      sink_.Render(480, chunk.data());
      for (int16_t s : chunk) out_.push_back(s / 32768.0f);
    }
  }
  std::vector<float> Left() const { return orvex::test::audio::Channel(out_, 2, 0); }
  std::vector<float> Right() const { return orvex::test::audio::Channel(out_, 2, 1); }
  pa::IDirectSound8* ds() {
    pa::IDirectSound8* d = device_->GetDirectSound();
    // The reference is given back at once, so the returned pointer is borrowed and holds only as
    // long as the device keeps its own.
    d->Release();
    return d;
  }
  uint32_t PlayCue(uint8_t cue, float volume = 1.0f, uint32_t flags = 0, float pan = 0.0f) {
    HvslPlayParams p;
    p.cue = cue;
    p.volume = volume;
    p.pan = pan;
    uint32_t handle = 0;
    EXPECT_EQ(player_->Play(flags, p, &handle), 0);
    return handle;
  }

  // Declared first, so it is built before the system and the device and destroyed after them.
  orvex::test::FakeClock clock_{1000};
  orvex::test::ScopedSystem system_;
  pa::ManualSink sink_;
  HvslDeviceDesc desc_;
  std::unique_ptr<std::max_align_t[]> device_memory_;
  HvslSoundDevice* device_ = nullptr;
  HvslEffectPlayerDesc player_desc_;
  std::unique_ptr<std::max_align_t[]> player_memory_;
  CHvslEffectPlayer* player_ = nullptr;
  std::vector<std::unique_ptr<mkdata::BuiltBank>> banks_;
  // Interleaved stereo in the range -1 to 1, 960 values for each step.
  std::vector<float> out_;
};

}  // namespace hvsl::test
