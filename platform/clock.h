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
  // A clock that moves only once every thread rests (StepClock) answers
  // true: each thread started while it is installed is counted, busy from
  // its creation until it waits (a sleep, a timed or untimed wait on an
  // event, a join), busy again from the moment something wakes it, until
  // it ends. ThreadBusy and ThreadRests carry those changes; they are
  // called under the waits' own locks and must take none of the clock's.
  // Such a clock may also let one counted thread run at a time, in the
  // order they were woken: ThreadBusy then hands out a ticket (0: none),
  // which the woken thread presents to TakeTurn once it is out of the
  // wait's lock; it runs from then until it rests. A thread that asks for a
  // ticket and never runs hands it back with DropTicket; YieldTurn lets the
  // threads woken before it run first (a thread that polls).
  virtual bool CountsThreads() { return false; }
  virtual uint64_t ThreadBusy() { return 0; }
  virtual void ThreadRests() {}
  virtual void TakeTurn(uint64_t /*ticket*/) {}
  virtual void DropTicket(uint64_t /*ticket*/) {}
  virtual void YieldTurn() {}
  // True on the thread that moves such a clock. It is counted too, busy
  // but while it waits; MoveIfRested, called by it while it waits (for a
  // lock, an event, a join), moves the clock 1 ms when every counted
  // thread rests, itself included.
  virtual bool IsDriver() { return false; }
  virtual void MoveIfRested() {}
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

  // The counting of threads for a clock that CountsThreads. A token names
  // the clock installation a thread reports to (0: it reports to none).
  // A new thread's token, taken by its creator (the thread counts as busy
  // from here on); 0 when the installed clock does not count threads.
  // `*ticket` is the new thread's turn (TakeTurn on the new thread).
  static uint64_t CountNewThread(uint64_t* ticket);
  // On the new thread: it reports with `token` until LeaveCountedThread.
  static void EnterCountedThread(uint64_t token);
  // The thread ends: it rests for good.
  static void LeaveCountedThread();
  // The calling thread's token.
  static uint64_t CountedToken();
  // A thread with `token` goes to sleep, or is woken by whoever ends its
  // wait (a setter, the clock). Nothing for token 0 or a token of a clock
  // no longer installed. Wakes answers the woken thread's ticket, which it
  // presents to TakeTurn once it holds none of the wait's locks, before it
  // looks at what woke it.
  static void Rests(uint64_t token);
  static uint64_t Wakes(uint64_t token);
  static void TakeTurn(uint64_t token, uint64_t ticket);
  // A thread counted with CountNewThread that never starts.
  static void NeverRuns(uint64_t token, uint64_t ticket);
  // A thread that polls for another's work (sched_yield otherwise): on a
  // clock that runs threads in turn, the threads woken before it run first.
  static void Yield();
  // The token a waiting thread reports with: its own, or for the driver of
  // the installed clock (`*drives` true) the installation's; 0: none.
  static uint64_t WaitToken(bool* drives);
  // The installed clock's MoveIfRested.
  static void MoveIfRested();
};

// Replaces the clock for every thread; nullptr restores the system clock.
// Returns once no call on the clock it replaces is left on any thread (a
// NowMs, a wait asking IsDriver), so that clock may go away as soon as this
// returns. A clock whose calls block until it is moved (StepClock) ends
// them first (Release), else this waits for them; never called from inside
// a call on the clock.
void SetClockForTesting(ClockSource* source);

}  // namespace platform
