/*
 * Keeps the millisecond counter in an atomic and the local time under a mutex; sleeping moves the
 * first and leaves the second unchanged.
 */
#include "tests/support/fake_clock.h"

#include <thread>

namespace orvex::test {

FakeClock::FakeClock(uint32_t start_ms) : now_(start_ms) { platform::SetClockForTesting(this); }

FakeClock::~FakeClock() { platform::SetClockForTesting(nullptr); }

void FakeClock::SleepMs(uint32_t ms) {
  now_.fetch_add(ms);
  // Lets other threads run, as the sleep itself does not block.
  std::this_thread::yield();
}

platform::LocalTime FakeClock::Now() {
  std::lock_guard<std::mutex> lock(mutex_);
  return local_;
}

void FakeClock::SetLocalTime(const platform::LocalTime& t) {
  std::lock_guard<std::mutex> lock(mutex_);
  local_ = t;
}

}  // namespace orvex::test
