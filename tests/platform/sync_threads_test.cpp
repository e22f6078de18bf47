/*
 * Real threads contend for the event, the recursive lock and the thread wrapper, and the tests
 * check who gets through and when. Totals shared between threads are atomic and are compared after
 * the joins or, for detached threads, after polling up to a limit. A wrapper thread is first
 * created and then resumed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/recursive_lock.h"
#include "platform/thread.h"

namespace {

TEST(EventThreadsTest, ManualResetReleasesEveryWaiter) {
  platform::Event e(platform::Event::Reset::Manual);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      e.Wait();
      released.fetch_add(1);
    });
  }
  // Some waiters may not have reached Wait yet. A manual event stays set, so late ones pass too.
  e.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 4);
  e.Reset();
  EXPECT_FALSE(e.WaitFor(10));
}

TEST(EventThreadsTest, AutoResetReleasesExactlyOneWaiterPerSet) {
  platform::Event e(platform::Event::Reset::Auto);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      // The time limit lets a waiter that is never released end, so the joins below can't hang.
      if (e.WaitFor(2000)) released.fetch_add(1);
    });
  }
  for (int round = 1; round <= 3; ++round) {
    e.Set();
    // Wait for the one waiter of this round to take it.
    for (int spin = 0; spin < 2000 && released.load() < round; ++spin)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Equality also catches a Set that has already let two waiters through.
    EXPECT_EQ(released.load(), round);
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 3);
}

// A waiter may destroy the event as soon as its Wait returns, while the
// setting thread is still inside Set.
TEST(EventThreadsTest, WaiterMayDestroyTheEventOnceReleased) {
  for (int round = 0; round < 200; ++round) {
    // Even rounds use an automatic event and odd rounds a manual one.
    auto* e = new platform::Event(round % 2 ? platform::Event::Reset::Manual : platform::Event::Reset::Auto);
    std::thread waiter([e] {
      e->Wait();
      delete e;
    });
    e->Set();
    waiter.join();
  }
}

TEST(RecursiveLockThreadsTest, FreeForOthersOnlyAfterAsManyLeaves) {
  platform::RecursiveLock lock;
  lock.Enter();
  lock.Enter();
  // The try needs another thread, because the owner could enter its own lock again. A successful
  // try is undone at once, leaving the lock free.
  auto try_from_other = [&] {
    bool got = false;
    std::thread([&] {
      got = lock.TryEnter();
      if (got) lock.Leave();
    }).join();
    return got;
  };
  EXPECT_FALSE(try_from_other());
  lock.Leave();
  EXPECT_FALSE(try_from_other());
  lock.Leave();
  EXPECT_TRUE(try_from_other());
}

int CountTo(void* arg) {
  auto* n = static_cast<std::atomic<int>*>(arg);
  for (int i = 0; i < 1000; ++i) n->fetch_add(1);
  return 7;
}

TEST(ThreadThreadsTest, DestroyingWithoutJoinDetachesAndLeaksNothing) {
  std::atomic<int> count{0};
  for (int i = 0; i < 20; ++i) {
    platform::Thread t;
    ASSERT_TRUE(t.Create(CountTo, &count, 0));
    t.Resume();
  }  // destroyed while (possibly) running
  // Twenty threads add 1000 each. The wait also keeps count, a local variable, alive while the
  // detached threads still add to it.
  for (int spin = 0; spin < 2000 && count.load() < 20000; ++spin)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(count.load(), 20000);
  // Give detached threads time to release their state before leak checks.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(ThreadThreadsTest, JoinReturnsEntryCode) {
  std::atomic<int> count{0};
  platform::Thread t;
  ASSERT_TRUE(t.Create(CountTo, &count, 1 << 16));
  t.Resume();
  EXPECT_EQ(t.Join(), 7);
  EXPECT_FALSE(t.IsRunning());
}

}  // namespace
