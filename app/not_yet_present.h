// Services the shell calls before the subsystem that provides them exists.
//
// Each such operation has one provisional definition, in
// app/not_yet_present/<service>.cpp, which starts with
// NOT_YET_PRESENT("<service>"). The first call of any of a service's
// operations puts the service on a process-wide list and writes
// "not yet present: <service>\n" to the log; services met before the log
// opens are written right after it opens. A provisional creator answers
// kNotYetPresent (or null), never success, so start-up can tell an absent
// object from one that failed.
//
//   grep -rn NOT_YET_PRESENT app/
//
// lists what is still missing.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// What a provisional int-returning creator answers, beside 1 (created) and
// 0 (failed).
inline constexpr int kNotYetPresent = -1;

#define NOT_YET_PRESENT(service)                                                                           \
  do {                                                                                                     \
    static std::atomic<bool> not_yet_present_seen_{false};                                                 \
    if (!not_yet_present_seen_.load(std::memory_order_relaxed) && !not_yet_present_seen_.exchange(true)) { \
      RecordNotYetPresent(service);                                                                        \
    }                                                                                                      \
  } while (0)

// Adds a service to the list once; logs it when the log is open, else keeps
// it for WritePendingNotYetPresent.
void RecordNotYetPresent(const char* service);
// Writes the services recorded while the log was closed. Start-up calls it
// right after opening the log.
void WritePendingNotYetPresent();
// Whether a service has been recorded as not yet present.
bool IsNotYetPresent(const char* service);
// The services recorded so far, in the order they were first met.
std::vector<std::string> NotYetPresentServices();
