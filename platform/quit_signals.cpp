#include "platform/quit_signals.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace platform {
namespace {

// Requests taken by the signal thread, and those handed out as WM_QUIT.
std::atomic<unsigned> g_requests{0};
unsigned g_handed_out = 0;  // window thread only

sigset_t QuitSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void WaitForSignals() {
  const sigset_t set = QuitSignalSet();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    g_requests.fetch_add(1, std::memory_order_release);
  }
}

bool StartSignalThread() {
  const sigset_t set = QuitSignalSet();
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  try {
    std::thread(WaitForSignals).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return false;
  }
  // SDL's own handlers would never run now; it need not install them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return true;
}

}  // namespace

bool TakeQuitSignals() {
  static const bool started = StartSignalThread();
  return started;
}

bool TakeQuitRequest() {
  if (g_requests.load(std::memory_order_acquire) == g_handed_out) return false;
  ++g_handed_out;
  return true;
}

}  // namespace platform
