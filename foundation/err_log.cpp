/*
 * Keeps one log file and adds time-stamped entries to it under a recursive lock. Text goes first
 * to an optional test hook, then to the file if that is open. Opening and closing write their own
 * marker entries through the same path, so the lock is taken again on the same thread.
 */
#include "foundation/err_log.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/system_error.h"

CErrLogFile g_err_log;

namespace {

constexpr char kLogFileName[] = "Orvex.log";

std::mutex g_tap_mutex;
std::function<void(const char*)> g_tap;

void Tap(const char* text) {
  std::function<void(const char*)> tap;
  {
    // Copied under the mutex but called after its release, so a tap can install or remove a tap
    // without deadlocking on this non-recursive mutex.
    std::lock_guard<std::mutex> lock(g_tap_mutex);
    tap = g_tap;
  }
  if (tap) tap(text ? text : "");
}

}  // namespace

CErrLogFile::~CErrLogFile() { Close(); }

void CErrLogFile::Open() {
  std::lock_guard<platform::RecursiveLock> guard(lock_);
  Close();
  // A failed open is reported through this log, which is closed by then.
  // "Opend" is the system's own text, spelt as it stands.
  if (file_.OpenWrite(kLogFileName, 0, FILE_LOC_LOG)) Write("Opend\n");
}

void CErrLogFile::Write(const char* text) {
  Tap(text);
  std::lock_guard<platform::RecursiveLock> guard(lock_);
  if (!file_.IsOpen()) return;
  const platform::LocalTime now = platform::Clock::GetLocalTime();
  char stamp[32];
  // 3 July at 09:05:02 gives "07/03 09:05:02" and a tab, 15 characters.
  int stamp_length = std::snprintf(stamp, sizeof(stamp), "%02d/%02d %02d:%02d:%02d\t", now.month, now.day, now.hour,
                                   now.minute, now.second);
  if (stamp_length < 0) return;
  std::string entry(stamp, static_cast<size_t>(stamp_length));
  if (text) entry += text;
  file_.Write(entry.data(), static_cast<uint32_t>(entry.size()), nullptr);
}

void CErrLogFile::WriteSystemError(int code) {
  std::string text = platform::SystemErrorText(code);
  Write(text.c_str());
}

bool CErrLogFile::IsOpen() const {
  std::lock_guard<platform::RecursiveLock> guard(lock_);
  return file_.IsOpen();
}

void CErrLogFile::Close() {
  std::lock_guard<platform::RecursiveLock> guard(lock_);
  if (!file_.IsOpen()) return;
  // Must come before the file is closed, because Write drops text after that.
  Write("Close\n");
  file_.Close();
}

void OpenErrorLog() { g_err_log.Open(); }

void SetErrLogTapForTesting(std::function<void(const char*)> tap) {
  std::lock_guard<std::mutex> lock(g_tap_mutex);
  g_tap = std::move(tap);
}
