#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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
  EXPECT_EQ(platform::WaitAny(events, 3, 0), 1);
  EXPECT_FALSE(b.IsSet());
  EXPECT_TRUE(c.IsSet());
  EXPECT_EQ(platform::WaitAny(events, 3, 0), 2);
  EXPECT_EQ(platform::WaitAny(events, 3, 0), platform::kWaitTimeout);
}

TEST(WaitAnyTest, ManualResetEventStaysSetAfterTheWait) {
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
  std::vector<uint32_t> seen;
  std::thread worker([&] {
    ready = true;
    for (;;) {
      if (q.WaitEventOrMessage(&e, 5000) == Wake::kTimeout) return;
      platform::ThreadMessage m;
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
  q.Close();
  EXPECT_FALSE(q.Post(2));
  platform::ThreadMessage m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(m.message, 1u);
  EXPECT_FALSE(q.Take(&m));
}

}  // namespace
