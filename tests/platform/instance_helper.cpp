// A tiny program for the single-instance tests. It claims the instance; a
// later start prints "second" and ends with 0, or "unanswered" and 1 when
// its raise request cannot be delivered. The first opens a window on
// the display, prints "first", then "raise" for every raise request and
// "quit" when SIGTERM arrives, and ends with 0. It takes SIGINT and SIGTERM
// as the program does (platform/quit_signals.h).
#include <unistd.h>

#include <cstdio>

#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/quit_signals.h"
#include "platform/single_instance.h"
#include "platform/win_constants.h"

namespace {

constexpr char kName[] = "HV_VENDARIKOSQX_FRAMEWINDOW";

intptr_t Proc(platform::WindowHandle w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return platform::DefWindowProc(w, message, wParam, lParam);
}

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main() {
  // As the program does: before the instance's listener thread starts.
  if (!platform::TakeQuitSignals()) {
    Say("nosignals");
    return 4;
  }
  switch (platform::ClaimSingleInstance(kName)) {
    case platform::InstanceClaim::kAnotherRunning:
      Say("second");
      return 0;
    case platform::InstanceClaim::kRequestFailed:
      Say("unanswered");
      return 1;
    case platform::InstanceClaim::kUnavailable:
      Say("unavailable");
      return 2;
    case platform::InstanceClaim::kFirst:
      break;
  }
  platform::RegisterWindowClass(kName, Proc, platform::kFrameWindowIconId);
  platform::WindowHandle w = platform::CreateWindowEx(0, kName, "helper", 0x92CA0000u, 0, 0, 640, 480);
  if (w == platform::WindowHandle::kNone) {
    Say("nowindow");
    return 3;
  }
  Say("first");
  for (;;) {
    platform::PlatformMessage m;
    while (platform::PeekMessage(&m)) {
      if (m.message == platform::kInstanceRaiseMessage) Say("raise");
      if (m.message == platform::WM_QUIT) {
        Say("quit");
        return 0;
      }
      platform::DispatchMessage(m);
    }
    usleep(2000);
  }
}
