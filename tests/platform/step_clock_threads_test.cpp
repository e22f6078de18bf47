// The step clock: threads started while it is installed are counted, and
// the driver sees every one of them rest (asleep on the clock, waiting on
// an event, joining) before it moves on, so what they do at each step is
// the same on a loaded machine as on an idle one.
#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/step_clock.h"
#include "platform/thread.h"

namespace {

using platform::Event;
using platform::StepClock;
using platform::Thread;

class StepClockTest : public testing::Test {
 protected:
  StepClockTest() { platform::SetClockForTesting(&clock_); }
  ~StepClockTest() override {
    clock_.Release();
    for (Thread& t : threads_) t.Join();
    platform::SetClockForTesting(nullptr);
  }
  // A counted thread running `entry` on `argument`.
  void Start(Thread::Entry entry, void* argument) {
    threads_.emplace_back();
    ASSERT_TRUE(threads_.back().Create(entry, argument, 0));
    threads_.back().Resume();
  }

  StepClock clock_;
  std::list<Thread> threads_;
};

struct Poller {
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::vector<uint32_t> seen;  // the clock at each pass (written by the poller only)
};

// A thread that sleeps 3 ms between passes, like the sound library's pass
// loops: it makes exactly one pass per 10 ms step, at the step's time,
// however the machine schedules it.
int PollEvery3Ms(void* argument) {
  auto* p = static_cast<Poller*>(argument);
  while (!p->stop.load()) {
    p->seen.push_back(platform::Clock::NowMs());
    p->passes.fetch_add(1);
    platform::Clock::SleepMs(3);
  }
  return 0;
}

TEST_F(StepClockTest, SleepersMakeOnePassPerStepAtTheStepsTime) {
  Poller p;
  Start(&PollEvery3Ms, &p);
  ASSERT_TRUE(clock_.WaitUntilRested());
  EXPECT_EQ(p.passes.load(), 1) << "the first pass runs before the thread rests";
  for (int step = 1; step <= 50; ++step) {
    ASSERT_TRUE(clock_.Advance(10));
    ASSERT_EQ(p.passes.load(), step + 1) << "step " << step;
  }
  p.stop.store(true);
  clock_.Release();
  threads_.back().Join();
  for (size_t i = 0; i < 51; ++i) EXPECT_EQ(p.seen[i], 10 * i) << i;
}

struct Waits {
  Event go;
  std::atomic<int> woken{0};
  std::atomic<int> timed_out_at{-1};
};

// An untimed wait on an event, then a timed one that nothing sets.
int WaitOnEvents(void* argument) {
  auto* w = static_cast<Waits*>(argument);
  w->go.Wait();
  w->woken.fetch_add(1);
  Event never;
  Event* events[] = {&never};
  if (platform::WaitAny(events, 1, 25) == platform::kWaitTimeout) w->timed_out_at.store(platform::Clock::NowMs());
  return 0;
}

TEST_F(StepClockTest, EventWaitsRestAndASetCountsTheWokenThreadBusyAtOnce) {
  Waits w;
  Start(&WaitOnEvents, &w);
  ASSERT_TRUE(clock_.WaitUntilRested());
  EXPECT_EQ(w.woken.load(), 0);
  // Set from the driver: the woken thread is busy before it runs, so the
  // driver's next look sees its work done.
  w.go.Set();
  ASSERT_TRUE(clock_.WaitUntilRested());
  EXPECT_EQ(w.woken.load(), 1);
  ASSERT_TRUE(clock_.Advance(20));
  EXPECT_EQ(w.timed_out_at.load(), -1) << "a 25 ms wait is not over at 20 ms";
  ASSERT_TRUE(clock_.Advance(10));
  EXPECT_EQ(w.timed_out_at.load(), 30) << "it ends on the step that passes 25 ms";
}

int SleepForever(void* argument) {
  auto* stop = static_cast<std::atomic<bool>*>(argument);
  while (!stop->load()) platform::Clock::SleepMs(7);
  return 0;
}

TEST_F(StepClockTest, ADriverJoiningAThreadAsleepOnTheClockMovesTheClockUntilItEnds) {
  std::atomic<bool> stop{false};
  Thread sleeper;
  ASSERT_TRUE(sleeper.Create(&SleepForever, &stop, 0));
  sleeper.Resume();
  ASSERT_TRUE(clock_.Advance(30));
  // The stop comes at 30 ms, when the sleeper has just gone back to sleep
  // until 37: it sees the stop then, and the join ends.
  stop.store(true);
  sleeper.Join();
  EXPECT_EQ(clock_.NowMs(), 37u);
}

struct Turns {
  std::mutex mutex;
  std::vector<int> order;  // the id of each thread at each half of its pass
  std::atomic<bool> stop{false};
};

struct TurnTaker {
  Turns* turns;
  int id;
};

// A pass in two halves with the machine's scheduler free to switch threads
// between them.
int WriteTwoHalvesEachMs(void* argument) {
  auto* t = static_cast<TurnTaker*>(argument);
  while (!t->turns->stop.load()) {
    for (int half = 0; half < 2; ++half) {
      {
        std::lock_guard<std::mutex> lock(t->turns->mutex);
        t->turns->order.push_back(t->id);
      }
      std::this_thread::yield();
    }
    platform::Clock::SleepMs(1);
  }
  return 0;
}

TEST_F(StepClockTest, ThreadsWokenInOneStepRunOneAtATimeInWakeOrder) {
  Turns turns;
  TurnTaker takers[3] = {{&turns, 0}, {&turns, 1}, {&turns, 2}};
  for (TurnTaker& t : takers) Start(&WriteTwoHalvesEachMs, &t);
  bool rested = clock_.WaitUntilRested();
  constexpr int kSteps = 200;
  for (int step = 0; step < kSteps && rested; ++step) rested = clock_.Advance(1);
  std::vector<int> order;
  {
    std::lock_guard<std::mutex> lock(turns.mutex);
    order = turns.order;
  }
  turns.stop.store(true);
  clock_.Release();
  for (Thread& t : threads_) t.Join();
  ASSERT_TRUE(rested);
  // Each step wakes the three in the order they went to sleep, and each
  // makes its whole pass before the next runs.
  ASSERT_EQ(order.size(), size_t{(kSteps + 1) * 3 * 2});
  for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], static_cast<int>(i / 2 % 3)) << "entry " << i;
}

}  // namespace
