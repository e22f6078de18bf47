// The program: no command line; everything happens in WinMain.
#include "app/startup.h"
#include "platform/win_constants.h"

int main() { return WinMain(static_cast<AppInstance>(1), AppInstance::kNone, "", platform::SW_SHOWNORMAL); }
