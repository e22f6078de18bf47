/*
 * Checks waits on several events, and on an event together with a thread's message queue. Most
 * tests run on the machine's clock, with a second thread that sets an event or posts a message
 * while the first one waits. The last test installs a clock moved by hand, which tells a
 * registered waiter when its time is over. That clock is global while installed, so the test takes
 * it out again before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread_queue.h"
#include "platform/win_constants.h"

namespace {

using platform::Event;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(WaitAnyTest, LowestSignalledIndexWinsAndOnlyItIsTaken) {
  Event a, b, c;
  Event* events[] = {&a, &b, &c};
  c.Set();
  b.Set();
  // c was set first, but the lower index decides, so b at 1 is taken. The wait resets just the
  // event it reports; c stays set for the next call, and the third finds nothing.
  EXPECT_EQ(platform::WaitAny(events, 3, 0), 1);
  EXPECT_FALSE(b.IsSet());
  EXPECT_TRUE(c.IsSet());
  EXPECT_EQ(platform::WaitAny(events, 3, 0), 2);
  EXPECT_EQ(platform::WaitAny(events, 3, 0), platform::kWaitTimeout);
}

TEST(WaitAnyTest, ManualResetEventStaysSetAfterTheWait) {
  // The second argument makes the event start out set.
  Event a(Event::Reset::Manual, true);
  Event* events[] = {&a};
  EXPECT_EQ(platform::WaitAny(events, 1, 0), 0);
  EXPECT_TRUE(a.IsSet());
}

TEST(WaitAnyTest, TimeoutReturnsNoEarlierThanAsked) {
  Event a, b;
  Event* events[] = {&a, &b};
  const auto start = steady_clock::now();
  EXPECT_EQ(platform::WaitAny(events, 2, 250), platform::kWaitTimeout);
  EXPECT_GE(steady_clock::now() - start, milliseconds(250));
}

TEST(WaitAnyTest, SetFromAnotherThreadWakesTheWait) {
  Event a, b, c;
  Event* events[] = {&a, &b, &c};
  std::thread setter([&] {
    std::this_thread::sleep_for(milliseconds(20));
    c.Set();
  });
  // The 5 seconds are a limit for a wake-up that fails to come; normally the wait ends after about
  // 20 ms.
  EXPECT_EQ(platform::WaitAny(events, 3, 5000), 2);
  setter.join();
}

TEST(WaitAnyTest, SetsRacingTheWaitAreNeverLost) {
  // Every Set must be taken by exactly one wait, whatever the interleaving.
  Event a, b;
  Event* events[] = {&a, &b};
  constexpr int kRounds = 2000;
  std::atomic<int> taken{0};
  std::thread waiter([&] {
    while (taken.load() < kRounds) {
      if (platform::WaitAny(events, 2, 2000) != platform::kWaitTimeout)
        taken.fetch_add(1);
      else
        break;
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    // Odd rounds use a, even rounds b. The loop below waits until the earlier Set of this event
    // was taken, because a Set on an event that is still set would merge with it and the count
    // could not reach 2000.
    Event& e = i % 2 ? a : b;
    while (e.IsSet()) std::this_thread::yield();
    e.Set();
  }
  waiter.join();
  EXPECT_EQ(taken.load(), kRounds);
}

TEST(WaitAnyTest, PlainEventWaitsKeepTheirSemantics) {
  Event a;
  Event* events[] = {&a};
  std::thread other([&] { a.Wait(); });
  // Gives the other thread time to enter its Wait. The outcome does not depend on it, since an
  // early Set is remembered.
  std::this_thread::sleep_for(milliseconds(10));
  a.Set();
  other.join();
  EXPECT_FALSE(a.IsSet());
  EXPECT_EQ(platform::WaitAny(events, 1, 0), platform::kWaitTimeout);
}

using Wake = platform::ThreadQueue::Wake;

TEST(ThreadQueueTest, PostBeforeTheWaitWakesIt) {
  platform::ThreadQueue q;
  Event e;
  ASSERT_TRUE(q.Post(platform::WM_APP + 1, 7, 9));
  EXPECT_EQ(q.WaitEventOrMessage(&e, 1000), Wake::kMessage);
  platform::ThreadMessage m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(m.message, platform::WM_APP + 1);
  EXPECT_EQ(m.w, 7u);
  EXPECT_EQ(m.l, 9);
  EXPECT_FALSE(q.Take(&m));
}

TEST(ThreadQueueTest, EventAndMessageTogetherGiveTheEventThenTheMessage) {
  platform::ThreadQueue q;
  Event e;
  e.Set();
  q.Post(platform::WM_APP + 1);
  EXPECT_EQ(q.WaitEventOrMessage(&e, 0), Wake::kEvent);
  // The first wait took the event, so now the message shows. Waiting does not remove a message,
  // only Take does, and so the next call, without an event, reports it again.
  EXPECT_EQ(q.WaitEventOrMessage(&e, 0), Wake::kMessage);
  EXPECT_EQ(q.WaitEventOrMessage(nullptr, 0), Wake::kMessage);
}

TEST(ThreadQueueTest, TimeoutWhenNothingComes) {
  platform::ThreadQueue q;
  Event e;
  const auto start = steady_clock::now();
  EXPECT_EQ(q.WaitEventOrMessage(&e, 30), Wake::kTimeout);
  EXPECT_GE(steady_clock::now() - start, milliseconds(30));
}

TEST(ThreadQueueTest, QuitAfterThreePostsArrivesLastOnTheWorker) {
  platform::ThreadQueue q;
  Event e;
  std::atomic<bool> ready{false};
  // Written by the worker alone and read here after join, so it needs no lock.
  std::vector<uint32_t> seen;
  std::thread worker([&] {
    ready = true;
    for (;;) {
      if (q.WaitEventOrMessage(&e, 5000) == Wake::kTimeout) return;
      platform::ThreadMessage m;
      // One wake-up can stand for several posts, so the queue is emptied before the next wait.
      while (q.Take(&m)) {
        seen.push_back(m.message);
        if (m.message == platform::WM_QUIT) return;
      }
    }
  });
  while (!ready) std::this_thread::yield();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(q.Post(platform::WM_APP + 1, static_cast<uintptr_t>(i)));
  EXPECT_TRUE(q.Post(platform::WM_QUIT));
  worker.join();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.back(), platform::WM_QUIT);
}

TEST(ThreadQueueTest, EventSetFromAnotherThreadWakesTheWorker) {
  platform::ThreadQueue q;
  Event e;
  std::thread setter([&] {
    std::this_thread::sleep_for(milliseconds(20));
    e.Set();
  });
  EXPECT_EQ(q.WaitEventOrMessage(&e, 5000), Wake::kEvent);
  setter.join();
}

TEST(ThreadQueueTest, PostingToAClosedQueueFails) {
  platform::ThreadQueue q;
  EXPECT_TRUE(q.Post(1));
  // Closing refuses new messages but keeps those already queued: 1 can still be taken, 2 was not
  // stored.
  q.Close();
  EXPECT_FALSE(q.Post(2));
  platform::ThreadMessage m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(m.message, 1u);
  EXPECT_FALSE(q.Take(&m));
}

}  // namespace

// A clock that times waits: a WaitAny and a queue's wait time out when the
// clock passes their time-out, however long that takes on the machine's
// clock, and an event still ends them first.
class HandClock final : public platform::ClockSource {
 public:
  uint32_t NowMs() override { return now_.load(); }
  void SleepMs(uint32_t) override {}
  platform::LocalTime Now() override { return {}; }
  // Holds one waiter at a time. The end is fixed from the clock's value at registration, so a Move
  // made earlier does not count toward the wait.
  bool AddWait(platform::ClockWaiter* waiter, uint32_t timeout_ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    waiter_ = waiter;
    until_ = now_.load() + timeout_ms;
    // A wait of 0 must expire here, because no Move may follow to end it.
    if (timeout_ms == 0) waiter->Expire();
    return true;
  }
  void RemoveWait(platform::ClockWaiter*) override {
    // Move calls Expire under the same lock, so once this returns the clock no longer touches the
    // waiter. Expire in turn must not call back into this clock on the same thread, as the mutex
    // is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    waiter_ = nullptr;
  }
  // Lets a test hold back its Move until the other thread has registered its wait.
  bool Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiter_ != nullptr;
  }
  void Move(uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += ms;
    if (waiter_ != nullptr && now_.load() >= until_) waiter_->Expire();
  }

 private:
  std::mutex mutex_;
  std::atomic<uint32_t> now_{1000};
  platform::ClockWaiter* waiter_ = nullptr;
  uint32_t until_ = 0;
};

TEST(WaitAnyTest, TimeOutsFollowAClockThatTimesWaits) {
  HandClock clock;
  platform::SetClockForTesting(&clock);
  Event a;
  Event* events[] = {&a};
  EXPECT_EQ(platform::WaitAny(events, 1, 0), platform::kWaitTimeout);
  for (const bool set_first : {false, true}) {
    // -2 marks that no result has been stored yet.
    std::atomic<int> result{-2};
    std::thread waiter([&] { result = platform::WaitAny(events, 1, 30); });
    while (!clock.Waiting()) std::this_thread::yield();
    std::this_thread::sleep_for(milliseconds(60));
    EXPECT_EQ(result.load(), -2) << "60 ms of the machine's time are not the wait's 30";
    // First pass: the wait starts at 1000 and ends at 1030, so 1020 is too early and the further
    // 10 reach it. Second pass: it runs from 1030 to 1060, and at 1050 the event ends it with
    // index 0.
    clock.Move(20);
    if (set_first) a.Set();
    clock.Move(set_first ? 0 : 10);
    waiter.join();
    EXPECT_EQ(result.load(), set_first ? 0 : platform::kWaitTimeout);
  }
  platform::ThreadQueue queue;
  std::atomic<bool> timed_out{false};
  std::thread worker(
      [&] { timed_out = queue.WaitEventOrMessage(nullptr, 50) == platform::ThreadQueue::Wake::kTimeout; });
  while (!clock.Waiting()) std::this_thread::yield();
  clock.Move(50);
  worker.join();
  EXPECT_TRUE(timed_out.load());
  // The clock is a local object, so the global pointer to it must go before the function returns.
  platform::SetClockForTesting(nullptr);
}
