// The mixer under a render thread at full speed while four threads lock,
// write, play, stop, change volumes and wait for notifications on sixteen
// buffers.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/event.h"
#include "tests/platform/audio/audio_test_support.h"

namespace orvex::test {
namespace {

using namespace platform::audio;

#if defined(__SANITIZE_THREAD__)
// The run is shorter under ThreadSanitizer, which slows every memory access.
constexpr auto kRun = std::chrono::milliseconds(500);
#else
constexpr auto kRun = std::chrono::milliseconds(2000);
#endif

TEST(AudioMixerThreads, RenderRacesTheBufferCalls) {
  ManualDevice dev;
  constexpr int kBuffers = 16;
  constexpr uint32_t kBytes = 4 * 2048;
  const auto wf = PcmFormat(2, 44100);
  std::vector<IDirectSoundBuffer8*> buffers(kBuffers);
  std::vector<IDirectSoundNotify*> notifies(kBuffers);
  // Sized once up front: the position records keep pointers to these elements, so the vector must
  // not grow afterwards. Buffer i uses events 2i and 2i+1.
  std::vector<platform::Event> events(kBuffers * 2);
  for (int i = 0; i < kBuffers; ++i) {
    DSBUFFERDESC d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY;
    d.dwBufferBytes = kBytes;
    d.lpwfxFormat = &wf;
    ASSERT_EQ(dev.ds()->CreateSoundBuffer(&d, &buffers[i], nullptr), S_OK);
    ASSERT_EQ(buffers[i]->QueryNotify(&notifies[i]), S_OK);
    // The offsets are the last byte of each half, 4095 and 8191 in a buffer of 8192 bytes.
    DSBPOSITIONNOTIFY pos[2] = {{kBytes / 2 - 1, &events[2 * i]}, {kBytes - 1, &events[2 * i + 1]}};
    ASSERT_EQ(notifies[i]->SetNotificationPositions(2, pos), S_OK);
    ASSERT_EQ(buffers[i]->Play(0, 0, DSBPLAY_LOOPING), S_OK);
  }
  // The ASSERTs above may return early because no thread runs yet. From here on, a return before
  // the joins would destroy a joinable std::thread and terminate the program.
  std::atomic<bool> stop{false};
  std::thread render([&] {
    std::vector<int16_t> out(512 * 2);
    while (!stop.load()) dev.sink().Render(512, out.data());
  });
  std::atomic<int> notified{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      uint32_t x = 77u + w;
      int round = 0;
      while (!stop.load()) {
        x = x * 1664525u + 1013904223u;
        // Worker 2, for example, picks from buffers 8 to 11.
        const int i = w * 4 + static_cast<int>((x >> 8) % 4);  // each worker owns four buffers
        IDirectSoundBuffer8* b = buffers[i];
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        // The remainder is taken before the mask, so the offset is a multiple of 4 from 0 to 8188.
        // Past 7168 the 1024 bytes wrap: at 8000, 192 lie at p1 and 832 at p2. Without a wrap p2
        // stays null.
        if (Succeeded(b->Lock((x >> 4) % kBytes & ~3u, 1024, &p1, &n1, &p2, &n2, 0))) {
          std::memset(p1, static_cast<int>(x & 0x7F), n1);
          if (p2) std::memset(p2, 0, n2);
          b->Unlock(p1, n1, p2, n2);
        }
        // The cast comes before the minus sign, since negating the unsigned remainder would wrap.
        // Volume runs from 0 to -2999, pan from -1000 to 1000.
        b->SetVolume(-static_cast<int32_t>(x % 3000));
        b->SetPan(static_cast<int32_t>(x % 2001) - 1000);
        b->SetFrequency(22050 + x % 44100);
        uint32_t play = 0, write = 0, status = 0;
        b->GetCurrentPosition(&play, &write);
        b->GetStatus(&status);
        if (++round % 50 == 0) {
          b->Stop();
          b->Play(0, 0, DSBPLAY_LOOPING);
        }
        if (events[2 * i].WaitFor(1)) notified.fetch_add(1);
      }
    });
  }
  std::this_thread::sleep_for(kRun);
  // The workers are joined first, so rendering goes on until their last call. Both joins must
  // precede the releases below, as the threads use the buffers and capture locals by reference.
  stop.store(true);
  for (auto& t : workers) t.join();
  render.join();
  EXPECT_GT(notified.load(), 0);
  for (int i = 0; i < kBuffers; ++i) {
    notifies[i]->Release();
    buffers[i]->Release();
  }
}

}  // namespace
}  // namespace orvex::test
