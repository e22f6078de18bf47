// A clock tests move by hand. Installed for its life; SleepMs advances it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace orvex::test {

class FakeClock : public platform::ClockSource {
 public:
  explicit FakeClock(uint32_t start_ms = 0);
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  uint32_t NowMs() override { return now_.load(); }
  void SleepMs(uint32_t ms) override;
  platform::LocalTime Now() override;

  void Advance(uint32_t ms) { now_.fetch_add(ms); }
  void Set(uint32_t ms) { now_.store(ms); }
  void SetLocalTime(const platform::LocalTime& t);

 private:
  std::atomic<uint32_t> now_;
  std::mutex mutex_;
  platform::LocalTime local_{2026, 1, 1, 0, 0, 0, 0, 4};
};

}  // namespace orvex::test
