// The program: no command line; everything happens in WinMain. SIGINT and
// SIGTERM are taken before any thread starts (platform/quit_signals.h).
#include "app/startup.h"
#include "platform/quit_signals.h"
#include "platform/win_constants.h"

int main() {
  platform::TakeQuitSignals();
  return WinMain(static_cast<AppInstance>(1), AppInstance::kNone, "", platform::SW_SHOWNORMAL);
}
