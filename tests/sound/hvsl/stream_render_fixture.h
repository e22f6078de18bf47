// A device on a sink the test picks (the hand-rendered one by default) and
// a stream player on it, for tests that judge streamed sounds by their
// rendered output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/sink.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/stream_player.h"
#include "tests/foundation/system_test_support.h"

namespace hvsl::test {

class StreamRenderTest : public testing::Test {
 protected:
  StreamRenderTest() : system_(&orvex::test::kProgramSystemParams), ring_(262144) {}
  ~StreamRenderTest() override {
    HvslDestroyStreamPlayer(player_);
    HvslDestroyDevice(device_);
    platform::audio::SetSinkForTesting(nullptr);
  }
  void Open(platform::audio::Sink* sink) {
    platform::audio::SetSinkForTesting(sink);
    desc_.window = static_cast<platform::WindowHandle>(1);
    desc_.sampleRate = 48000;
    const size_t size = HvslGetDeviceWorkSize(&desc_);
    memory_ = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
    ASSERT_EQ(HvslCreateDevice(&device_, &desc_, memory_.get(), size), 0);
    HvslStreamVoiceSetup setup;
    setup.ring = ring_.data();
    setup.ringBytes = static_cast<uint32_t>(ring_.size());
    const size_t psize = HvslGetStreamPlayerWorkSize(&setup);
    player_memory_ = std::make_unique<std::max_align_t[]>(psize / sizeof(std::max_align_t) + 1);
    ASSERT_EQ(HvslCreateStreamPlayer(&player_, device_, &setup, player_memory_.get(), psize), 0);
  }

  orvex::test::ScopedSystem system_;
  platform::audio::ManualSink manual_sink_;  // outlives the device
  std::vector<uint8_t> ring_;
  HvslDeviceDesc desc_;
  std::unique_ptr<std::max_align_t[]> memory_;
  HvslSoundDevice* device_ = nullptr;
  std::unique_ptr<std::max_align_t[]> player_memory_;
  CHvslStreamPlayer* player_ = nullptr;
};

}  // namespace hvsl::test
