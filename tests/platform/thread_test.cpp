#include <pthread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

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

// The stack of the thread that runs it, as the system reports it.
int RecordStackSize(void* arg) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 1;
  pthread_attr_getstacksize(&attr, static_cast<std::size_t*>(arg));
  pthread_attr_destroy(&attr);
  return 0;
}

// Every size the program's threads ask for: 0 (the audio output's pacing
// thread and the library threads started with 0), 64 KiB (the instance
// listener, the stream engine and player), the file worker's 128 KiB and
// the service transport's 1 MiB; then sizes below the floor and one above
// the default. Each thread gets at least what it asks for, 0 the default
// stack, by the rule the release build uses (StackSizeFor) and on a real
// thread; the sanitizer trees only raise the result further.
TEST(ThreadTest, EveryThreadGetsAtLeastTheStackItAsksFor) {
  constexpr std::size_t kKiB = 1024;
  for (std::size_t asked : {std::size_t{0}, 64 * kKiB, 128 * kKiB, 1024 * kKiB, std::size_t{1}, 4 * kKiB, 16 * kKiB,
                            64 * kKiB - 1, 3 * 1024 * kKiB}) {
    const std::size_t wanted = std::max<std::size_t>(asked == 0 ? platform::Thread::kDefaultStackSize : asked,
                                                     platform::Thread::kMinimumStackSize);
    EXPECT_GE(platform::Thread::StackSizeFor(asked), wanted) << "asked " << asked;
    std::size_t got = 0;
    platform::Thread t;
    ASSERT_TRUE(t.Create(RecordStackSize, &got, asked)) << asked;
    t.Resume();
    ASSERT_EQ(t.Join(), 0);
    EXPECT_GE(got, wanted) << "asked " << asked;
  }
  EXPECT_EQ(platform::Thread::kDefaultStackSize, 1024 * kKiB);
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
