// Installing and taking away the program's clock while other threads use
// it: a clock may go away as soon as it is taken away, so the uninstall
// waits for every call still on it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"

namespace {

// Holds the calls of a clock's IsDriver (what every wait on an event asks
// the installed clock) until the test lets them go.
struct Hold {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool let_go = false;

  void Enter() {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return let_go; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return entered; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(mutex);
    let_go = true;
    changed.notify_all();
  }
};

class HeldClock final : public platform::ClockSource {
 public:
  explicit HeldClock(Hold* hold) : hold_(hold) {}
  uint32_t NowMs() override { return 0; }
  void SleepMs(uint32_t) override {}
  platform::LocalTime Now() override { return {}; }
  // Reads the clock's own member after the hold: freed memory when the
  // clock went away under the call.
  bool IsDriver() override {
    hold_->Enter();
    return driver_;
  }

 private:
  Hold* hold_;
  bool driver_ = false;
};

TEST(ClockInstall, TakingAClockAwayWaitsForAWaitStillAskingIt) {
  Hold hold;
  auto* clock = new HeldClock(&hold);
  platform::SetClockForTesting(clock);
  platform::Event go;
  // A thread that waits on an event asks the installed clock whether it is
  // the clock's driver; its call is held there.
  std::thread waiter([&go] { go.Wait(); });
  hold.WaitEntered();

  // The test's side: take the clock away and free it, as a test's clock
  // going out of scope does.
  std::atomic<bool> freed{false};
  std::thread uninstaller([&] {
    platform::SetClockForTesting(nullptr);
    delete clock;
    freed = true;
  });
  // Give a wrong uninstall every chance to return and free the clock under
  // the call; a right one waits for the call however long this takes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (!freed.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(freed.load()) << "the clock was taken away and freed while a wait's call on it was still running";
  hold.LetGo();
  uninstaller.join();
  EXPECT_TRUE(freed.load());
  go.Set();
  waiter.join();
}

}  // namespace
