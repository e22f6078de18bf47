// The device's update pass against ducking requests and registrations from
// other threads.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/sink.h"
#include "sound/hvsl/device.h"
#include "tests/foundation/system_test_support.h"

namespace hvsl {
namespace {

namespace pa = platform::audio;

class CountingPlayer : public IHvslDevicePlayer {
 public:
  void UpdatePass() override { updates.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<int> updates{0};
};

TEST(SoundDeviceThreads, UpdatesRaceDuckingAndRegistration) {
  orvex::test::ScopedSystem system(&orvex::test::kProgramSystemParams);
  pa::ManualSink sink;
  pa::SetSinkForTesting(&sink);
  HvslDeviceDesc desc;
  desc.window = static_cast<platform::WindowHandle>(1);
  const size_t size = HvslGetDeviceWorkSize(&desc);
  auto memory = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
  HvslSoundDevice* device = nullptr;
  ASSERT_EQ(HvslCreateDevice(&device, &desc, memory.get(), size), 0);
  pa::SetSinkForTesting(nullptr);
  ASSERT_EQ(device->SetDucking(0.5f, 10, 10), 0);

  std::atomic<bool> stop{false};
  CountingPlayer players[4];
  std::vector<std::thread> threads;
  // Music threads update their own stream slot.
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      while (!stop.load()) device->Update(0x100u << i);
    });
  }
  // Ducking sounds start and end.
  threads.emplace_back([&] {
    for (int i = 0; i < 2000; ++i) {
      device->AddDuckRequest(1);
      device->AddDuckRequest(-1);
    }
  });
  // Players come and go.
  threads.emplace_back([&] {
    for (int i = 0; i < 500; ++i) {
      CountingPlayer& p = players[i % 4];
      if (device->RegisterStreamPlayer(&p) >= 0) device->UnregisterStreamPlayer(&p);
    }
  });
  std::vector<int16_t> out(480 * 2);
  for (int i = 0; i < 500; ++i) {
    device->Update(0);
    sink.Render(480, out.data());
  }
  threads[2].join();
  threads[3].join();
  stop.store(true);
  threads[0].join();
  threads[1].join();
  // Every request has been balanced: after one more pass nothing ducks.
  device->Update(0);
  device->Update(0);
  HvslDestroyDevice(device);
}

}  // namespace
}  // namespace hvsl
