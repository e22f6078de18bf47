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

// A timed wait that a clock may end (MultiWaiter): Expire ends it as timed
// out.
class ClockWaiter {
 public:
  virtual void Expire() = 0;

 protected:
  ~ClockWaiter() = default;
};

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual uint32_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
  virtual LocalTime Now() = 0;
  // A clock that measures the time-outs of timed waits itself answers
  // true and calls waiter->Expire() once it reads `timeout_ms` past now,
  // until RemoveWait; the others answer false and the wait runs on the
  // machine's time.
  virtual bool AddWait(ClockWaiter* /*waiter*/, uint32_t /*timeout_ms*/) { return false; }
  virtual void RemoveWait(ClockWaiter* /*waiter*/) {}
};

struct Clock {
  // Milliseconds since an arbitrary start, as uint32 that wraps: measure
  // elapsed time by unsigned subtraction.
  static uint32_t NowMs();
  static void SleepMs(uint32_t ms);
  static LocalTime GetLocalTime();
  // The clock's AddWait and RemoveWait (false: no clock times waits).
  static bool AddWait(ClockWaiter* waiter, uint32_t timeout_ms);
  static void RemoveWait(ClockWaiter* waiter);
};

// Replaces the clock for every thread; nullptr restores the system clock.
void SetClockForTesting(ClockSource* source);

}  // namespace platform
