// Millisecond tick, sleeping and local time, behind one injectable source so
// tests can run on a fake clock.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int year;
  int month;  // 1..12
  int day;    // 1..31
  int hour;
  int minute;
  int second;
  int millisecond;
  int weekday;  // 0 = Sunday
};

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual uint32_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
  virtual LocalTime Now() = 0;
};

struct Clock {
  // Milliseconds since an arbitrary start, as uint32 that wraps: measure
  // elapsed time by unsigned subtraction.
  static uint32_t NowMs();
  static void SleepMs(uint32_t ms);
  static LocalTime GetLocalTime();
};

// Replaces the clock for every thread; nullptr restores the system clock.
void SetClockForTesting(ClockSource* source);

}  // namespace platform
