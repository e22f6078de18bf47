#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

std::atomic<ClockSource*> g_test_clock{nullptr};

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

void SetClockForTesting(ClockSource* source) { g_test_clock.store(source, std::memory_order_release); }

}  // namespace platform
