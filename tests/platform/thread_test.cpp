#include <pthread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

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

// The state letter of this process's thread named `name` ('R', 'S', ...),
// or 0 when no thread has that name (it ended, or was never named).
char StateOfThreadNamed(const std::string& name) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (!std::getline(comm, line) || line != name) continue;
    std::ifstream stat(task.path() / "stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // "tid (comm) S ...": the comm may hold spaces, the state follows its last ')'.
    const size_t close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? 0 : all[close + 2];
  }
  return 0;
}

TEST(ThreadTest, NothingRunsBeforeResume) {
  EntryProbe probe;
  probe.result = 42;
  platform::Thread t;
  ASSERT_TRUE(t.Create(ProbeEntry, &probe, 4096));
  // Created: the thread has started and is asleep in its wait for Resume
  // (not still on its way there), and its entry has not run.
  const std::string name = "resume-probe";
  t.SetName(name.c_str());
  char state = 0;
  for (int i = 0; i < 20000 && state != 'S'; ++i) {
    state = StateOfThreadNamed(name);
    if (state == 0 || state == 'Z' || state == 'X') break;  // gone: nothing held it
    if (state != 'S') std::this_thread::yield();
  }
  EXPECT_EQ(state, 'S') << "the created thread is not asleep waiting for Resume";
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
