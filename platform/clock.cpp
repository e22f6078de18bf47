#include "platform/clock.h"
#include "platform/clock_replaced.h"

#include <sched.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// The installed clock is read through ClockUse, which counts its callers
// (g_readers) while they use it: SetClockForTesting takes a clock away and
// then waits until no call is left on it, so a clock may go away (out of
// scope, deleted) as soon as it is uninstalled, whatever other threads were
// doing with it.
std::atomic<ClockSource*> g_test_clock{nullptr};
std::atomic<int> g_readers{0};
// Counts the clock installations, so a token of an earlier one is known.
std::atomic<uint64_t> g_installation{1};
// One installation at a time.
std::mutex g_install_mutex;
thread_local uint64_t t_token = 0;

// The installed clock and its installation for the length of one call
// (clock() is nullptr when none is installed). Without a clock it costs one
// load: the system clock's callers never touch the count.
class ClockUse {
 public:
  ClockUse() {
    if (g_test_clock.load(std::memory_order_acquire) == nullptr) return;
    // Counted before the pointer is read again: an uninstall that stores
    // its nullptr after this read sees the count and waits for ~ClockUse.
    g_readers.fetch_add(1, std::memory_order_seq_cst);
    clock_ = g_test_clock.load(std::memory_order_seq_cst);
    installation_ = g_installation.load(std::memory_order_seq_cst);
    if (clock_ == nullptr) g_readers.fetch_sub(1, std::memory_order_release);
  }
  ~ClockUse() {
    if (clock_ != nullptr) g_readers.fetch_sub(1, std::memory_order_release);
  }
  ClockUse(const ClockUse&) = delete;
  ClockUse& operator=(const ClockUse&) = delete;

  ClockSource* clock() const { return clock_; }
  uint64_t installation() const { return installation_; }
  // The clock when `token` names its installation (counted threads report
  // only to the installation they were started under).
  ClockSource* counting(uint64_t token) const { return token != 0 && token == installation_ ? clock_ : nullptr; }

 private:
  ClockSource* clock_ = nullptr;
  uint64_t installation_ = 0;
};

uint32_t SystemNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SystemSleepMs(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

LocalTime SystemLocalTime() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &parts);
  return LocalTime{parts.tm_year + 1900,
                   parts.tm_mon + 1,
                   parts.tm_mday,
                   parts.tm_hour,
                   parts.tm_min,
                   parts.tm_sec,
                   static_cast<int>(ts.tv_nsec / 1000000),
                   parts.tm_wday};
}

}  // namespace

uint32_t Clock::NowMs() {
  ClockUse use;
  return use.clock() != nullptr ? use.clock()->NowMs() : SystemNowMs();
}

void Clock::SleepMs(uint32_t ms) {
  ClockUse use;
  if (use.clock() != nullptr) return use.clock()->SleepMs(ms);
  SystemSleepMs(ms);
}

bool IsClockReplaced() { return g_test_clock.load(std::memory_order_acquire) != nullptr; }

LocalTime Clock::GetLocalTime() {
  ClockUse use;
  return use.clock() != nullptr ? use.clock()->Now() : SystemLocalTime();
}

bool Clock::AddWait(ClockWaiter* waiter, uint32_t timeout_ms) {
  ClockUse use;
  return use.clock() != nullptr && use.clock()->AddWait(waiter, timeout_ms);
}

void Clock::RemoveWait(ClockWaiter* waiter) {
  ClockUse use;
  if (use.clock() != nullptr) use.clock()->RemoveWait(waiter);
}

uint64_t Clock::CountNewThread(uint64_t* ticket) {
  *ticket = 0;
  ClockUse use;
  if (use.clock() == nullptr || !use.clock()->CountsThreads()) return 0;
  *ticket = use.clock()->ThreadBusy();
  return use.installation();
}

void Clock::EnterCountedThread(uint64_t token) { t_token = token; }

void Clock::LeaveCountedThread() {
  Rests(t_token);
  t_token = 0;
}

uint64_t Clock::CountedToken() { return t_token; }

void Clock::Rests(uint64_t token) {
  if (token == 0) return;
  ClockUse use;
  if (ClockSource* c = use.counting(token)) c->ThreadRests();
}

uint64_t Clock::Wakes(uint64_t token) {
  if (token == 0) return 0;
  ClockUse use;
  ClockSource* c = use.counting(token);
  return c != nullptr ? c->ThreadBusy() : 0;
}

void Clock::TakeTurn(uint64_t token, uint64_t ticket) {
  if (token == 0 || ticket == 0) return;
  ClockUse use;
  if (ClockSource* c = use.counting(token)) c->TakeTurn(ticket);
}

void Clock::NeverRuns(uint64_t token, uint64_t ticket) {
  if (token == 0) return;
  ClockUse use;
  if (ClockSource* c = use.counting(token)) c->DropTicket(ticket);
}

void Clock::Yield() {
  bool drives = false;
  const uint64_t token = WaitToken(&drives);
  ClockUse use;
  if (ClockSource* c = use.counting(token)) {
    c->YieldTurn();
    return;
  }
  sched_yield();
}

uint64_t Clock::WaitToken(bool* drives) {
  *drives = false;
  if (t_token != 0) return t_token;
  ClockUse use;
  if (use.clock() == nullptr || !use.clock()->IsDriver()) return 0;
  *drives = true;
  return use.installation();
}

void Clock::MoveIfRested() {
  ClockUse use;
  if (use.clock() != nullptr) use.clock()->MoveIfRested();
}

void SetClockForTesting(ClockSource* source) {
  std::lock_guard<std::mutex> lock(g_install_mutex);
  g_test_clock.store(nullptr, std::memory_order_seq_cst);
  // Every call still on the clock taken away returns before it may go.
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (int tries = 0; g_readers.load(std::memory_order_seq_cst) != 0; ++tries) {
    if (tries < 100) {
      std::this_thread::yield();
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!told && std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
      told = true;
      std::fputs(
          "SetClockForTesting: a call on the clock being taken away has not returned for 10 s "
          "(a sleep on a clock that was not released first?)\n",
          stderr);
    }
  }
  g_installation.fetch_add(1, std::memory_order_seq_cst);
  g_test_clock.store(source, std::memory_order_seq_cst);
}

}  // namespace platform
