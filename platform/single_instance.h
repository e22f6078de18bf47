// One running program per user. The first start holds an exclusive lock on
// "<runtime dir>/<name>.lock" for its whole life (the kernel drops it on any
// exit) and listens on "<runtime dir>/<name>.sock". A later start finds the
// lock taken, sends "raise\n" there and should end (with an error when the
// request cannot be delivered); the first then finds
// kInstanceRaiseMessage posted to its frame window, and PeekMessage restores
// and raises the window as it hands the message out. The runtime dir is
// $XDG_RUNTIME_DIR, of any depth; without it the files are
// "/tmp/<name>-<uid>.lock" and ".sock".
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Posted to the frame window when another start asked for it.
inline constexpr uint32_t kInstanceRaiseMessage = 0xBF00;

enum class InstanceClaim {
  kFirst,           // this process holds the lock (also on a repeated call)
  kAnotherRunning,  // the lock is held elsewhere; the raise request was delivered
  kRequestFailed,   // the lock is held elsewhere; the raise request could not be delivered
  kUnavailable,     // the lock file cannot be used; nothing is known
};

InstanceClaim ClaimSingleInstance(const char* name);

// Stops listening, removes the socket and gives the lock back. The program
// never needs it (its end does the same); tests do.
void ReleaseSingleInstance();

std::string SingleInstanceLockPath(const char* name);
std::string SingleInstanceSocketPath(const char* name);

}  // namespace platform
