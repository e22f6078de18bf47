#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

std::atomic<ClockSource*> g_test_clock{nullptr};
// Counts the clock installations, so a token of an earlier one is known.
std::atomic<uint64_t> g_installation{1};
thread_local uint64_t t_token = 0;

// The installed clock when `token` names its installation.
ClockSource* CountingClock(uint64_t token) {
  if (token == 0 || token != g_installation.load(std::memory_order_acquire)) return nullptr;
  return g_test_clock.load(std::memory_order_acquire);
}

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
  if (ClockSource* c = g_test_clock.load(std::memory_order_acquire)) return c->NowMs();
  return SystemNowMs();
}

void Clock::SleepMs(uint32_t ms) {
  if (ClockSource* c = g_test_clock.load(std::memory_order_acquire)) return c->SleepMs(ms);
  SystemSleepMs(ms);
}

LocalTime Clock::GetLocalTime() {
  if (ClockSource* c = g_test_clock.load(std::memory_order_acquire)) return c->Now();
  return SystemLocalTime();
}

bool Clock::AddWait(ClockWaiter* waiter, uint32_t timeout_ms) {
  ClockSource* c = g_test_clock.load(std::memory_order_acquire);
  return c != nullptr && c->AddWait(waiter, timeout_ms);
}

void Clock::RemoveWait(ClockWaiter* waiter) {
  if (ClockSource* c = g_test_clock.load(std::memory_order_acquire)) c->RemoveWait(waiter);
}

uint64_t Clock::CountNewThread() {
  ClockSource* c = g_test_clock.load(std::memory_order_acquire);
  if (c == nullptr || !c->CountsThreads()) return 0;
  c->ThreadBusy();
  return g_installation.load(std::memory_order_acquire);
}

void Clock::EnterCountedThread(uint64_t token) { t_token = token; }

void Clock::LeaveCountedThread() {
  Rests(t_token);
  t_token = 0;
}

uint64_t Clock::CountedToken() { return t_token; }

void Clock::Rests(uint64_t token) {
  if (ClockSource* c = CountingClock(token)) c->ThreadRests();
}

void Clock::Wakes(uint64_t token) {
  if (ClockSource* c = CountingClock(token)) c->ThreadBusy();
}

uint64_t Clock::WaitToken(bool* drives) {
  *drives = false;
  if (t_token != 0) return t_token;
  ClockSource* c = g_test_clock.load(std::memory_order_acquire);
  if (c == nullptr || !c->IsDriver()) return 0;
  *drives = true;
  return g_installation.load(std::memory_order_acquire);
}

void Clock::MoveIfRested() {
  if (ClockSource* c = g_test_clock.load(std::memory_order_acquire)) c->MoveIfRested();
}

void SetClockForTesting(ClockSource* source) {
  g_installation.fetch_add(1, std::memory_order_acq_rel);
  g_test_clock.store(source, std::memory_order_release);
}

}  // namespace platform
