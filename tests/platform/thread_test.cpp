#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "tests/support/fake_clock.h"

namespace {

TEST(EventTest, AutoResetIsTakenOnce) {
  platform::Event e(platform::Event::Reset::Auto);
  e.Set();
  EXPECT_TRUE(e.WaitFor(50));
  EXPECT_FALSE(e.WaitFor(50));
}

TEST(EventTest, SetBeforeWaitIsNotLost) {
  platform::Event e(platform::Event::Reset::Auto);
  e.Set();
  e.Wait();  // returns at once
  EXPECT_FALSE(e.IsSet());
}

TEST(EventTest, ManualResetStaysSetUntilReset) {
  platform::Event e(platform::Event::Reset::Manual);
  e.Set();
  EXPECT_TRUE(e.WaitFor(0));
  EXPECT_TRUE(e.WaitFor(0));
  e.Reset();
  EXPECT_FALSE(e.WaitFor(10));
}

struct EntryProbe {
  std::atomic<int> runs{0};
  int result = 0;
};

int ProbeEntry(void* arg) {
  auto* p = static_cast<EntryProbe*>(arg);
  p->runs.fetch_add(1);
  return p->result;
}

TEST(ThreadTest, NothingRunsBeforeResume) {
  EntryProbe probe;
  probe.result = 42;
  platform::Thread t;
  ASSERT_TRUE(t.Create(ProbeEntry, &probe, 4096));
  platform::Clock::SleepMs(30);
  EXPECT_EQ(probe.runs.load(), 0);
  t.Resume();
  EXPECT_EQ(t.Join(), 42);
  EXPECT_EQ(probe.runs.load(), 1);
  // A second Join returns the same code without waiting again.
  EXPECT_EQ(t.Join(), 42);
}

TEST(ThreadTest, NeverResumedThreadEndsWithoutRunningItsEntry) {
  EntryProbe probe;
  platform::Thread t;
  ASSERT_TRUE(t.Create(ProbeEntry, &probe, 0));
  EXPECT_EQ(t.Join(), platform::Thread::kStillActive);
  EXPECT_EQ(probe.runs.load(), 0);
}

TEST(ThreadTest, NameKeepsFirstFifteenBytes) {
  EntryProbe probe;
  platform::Thread t;
  ASSERT_TRUE(t.Create(ProbeEntry, &probe, 0));
  t.SetName("abcdefghijklmnopqrst");
  EXPECT_EQ(t.Name(), "abcdefghijklmno");
  t.Resume();
  t.Join();
}

TEST(ThreadTest, PriorityMapsToNiceForLoweringOnly) {
  struct Row {
    int priority;
    int nice;
  } rows[] = {{-15, 19}, {-2, 10}, {-1, 5}, {0, 0}, {1, 0}, {2, 0}, {15, 0}};
  for (const Row& r : rows) EXPECT_EQ(platform::Thread::NiceForPriority(r.priority), r.nice) << r.priority;

  EntryProbe probe;
  platform::Thread t;
  ASSERT_TRUE(t.Create(ProbeEntry, &probe, 0));
  t.SetPriority(2);
  EXPECT_EQ(t.Priority(), 2);  // kept for inspection even though not applied
  t.Resume();
  t.Join();
}

TEST(ClockTest, FakeClockWrapsAndElapsedUsesUnsignedSubtraction) {
  orvex::test::FakeClock clock(0xFFFFFFF0u);
  uint32_t start = platform::Clock::NowMs();
  clock.Advance(0x20);
  EXPECT_EQ(platform::Clock::NowMs(), 0x10u);
  EXPECT_EQ(platform::Clock::NowMs() - start, 0x20u);
  platform::Clock::SleepMs(5);
  EXPECT_EQ(platform::Clock::NowMs(), 0x15u);
}

TEST(ClockTest, SystemClockAdvances) {
  uint32_t a = platform::Clock::NowMs();
  platform::Clock::SleepMs(20);
  uint32_t elapsed = platform::Clock::NowMs() - a;
  EXPECT_GE(elapsed, 15u);
  platform::LocalTime t = platform::Clock::GetLocalTime();
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
}

}  // namespace
